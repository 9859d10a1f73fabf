# Run by `cmake --install` (cmake/HvInstall.cmake): one file of etc/ from its
# default. The last default the installation wrote, as the file or beside it,
# is recorded in etc/defaults/, so a file is told apart as it is:
#   missing                      installed
#   the default recorded         nobody edited it: replaced by the new default
#   edited (or never recorded)   kept, the new default written beside it as
#                                <name>.new ("Kept: ...") and recorded: an
#                                administrator who takes it (or copies the
#                                record back) has an unedited file again
# A macro, so that the manifest list it adds to is the installation's own.
#   template  the default (@NAME@ replaced from the installation's variables)
#   dest      the prefix with DESTDIR; root: the prefix as the manifest names it
macro(hv_install_etc_file template dest root)
  get_filename_component(_hv_name "${template}" NAME)
  string(REGEX REPLACE "[.]in$" "" _hv_name "${_hv_name}")
  set(_hv_file "${dest}/etc/${_hv_name}")
  set(_hv_record "${dest}/etc/defaults/${_hv_name}")
  configure_file("${template}" "${_hv_file}.new" @ONLY)
  set(_hv_take FALSE)
  if(NOT EXISTS "${_hv_file}")
    message(STATUS "Installing: ${_hv_file}")
    set(_hv_take TRUE)
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${_hv_file}" "${_hv_file}.new"
                    RESULT_VARIABLE _hv_differs OUTPUT_QUIET ERROR_QUIET)
    set(_hv_unedited 1)
    if(EXISTS "${_hv_record}")
      execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${_hv_file}" "${_hv_record}"
                      RESULT_VARIABLE _hv_unedited OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(NOT _hv_differs)
      message(STATUS "Up-to-date: ${_hv_file}")
      set(_hv_take TRUE)
    elseif(NOT _hv_unedited)
      message(STATUS "Installing: ${_hv_file} (unchanged since it was installed: the new default)")
      set(_hv_take TRUE)
    else()
      message(STATUS "Kept: ${_hv_file} (the new default is ${_hv_file}.new)")
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/etc/${_hv_name}.new")
      file(MAKE_DIRECTORY "${dest}/etc/defaults")
      file(COPY_FILE "${_hv_file}.new" "${_hv_record}")
    endif()
  endif()
  if(_hv_take)
    file(RENAME "${_hv_file}.new" "${_hv_file}")
    file(MAKE_DIRECTORY "${dest}/etc/defaults")
    file(COPY_FILE "${_hv_file}" "${_hv_record}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/etc/${_hv_name}")
  endif()
  if(EXISTS "${_hv_record}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/etc/defaults/${_hv_name}")
  endif()
endmacro()
