# What `cmake --install` puts under the prefix (default /opt/holdervane). The
# installed tree is a system's root directory (the registry's General\RootDir):
#   bin/                  the programs, the stand-ins of the outside scripts the
#                         system starts (hvstart.exe, hvstop.exe, inh_failover.ksh,
#                         getrootdir), sh.exe and rm (the system's /bin/sh and
#                         /bin/rm) and nohup.exe (hvnohup)
#   lib/                  the shared libraries (programs find them through their
#                         RUNPATH, $ORIGIN/../lib)
#   admin/bin/            the administration scripts' stand-ins (Create, Delete,
#                         Remove, Restore, Transfer, KitList)
#   admin/kit/dbguard/    the database-server recovery kit and its scripts' stand-ins
#   etc/                  hvinit.config (the programs the service keeps running),
#                         HVinit and Holdervane (default tunables); kept when present
#   lib/systemd/system/   hvsvc.service, naming the programs under the prefix
#   tmp/
# DESTDIR is honoured; paths written into files are the prefix's.

# Programs not installed: the test tools (hvrelay, hvstubagent, ttylinesim),
# the probes and end-to-end drivers of the tests, and the icon generator.
set(HV_INSTALL_PROGRAMS
  hvsvc hvsvcctl qdb mxrcfgstore hvmanager sockagent ttyagent
  hvconfig hvreg hvpo sendevent qdbdorem qdbrecover hvnohup
  hvi_addwatch hvi_killproc hvi_delwatch hvi_status hvi_stopwatch hvi_getgrpn procseek
  shmkeep shmcheck shmclear eventkeep eventcheck eventclear mutexcheck mutexclear
  pidkeep pidclear shmdump eventdump
  hvdemo sharepublish addrswitch addrshow nameprobe drivelist dismounter hvsetup
  hierman hwman appstat eventvwr)
set(HV_INSTALL_LIBRARIES portlib msgframe cfgstore mxrdblink sockagentcore ttyagentcore panelaid textpack)

# The targets of a list that this build has (the Qt ones need Qt).
function(hv_existing_targets out)
  set(found)
  foreach(t ${ARGN})
    if(TARGET ${t})
      list(APPEND found ${t})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
hv_existing_targets(hv_programs ${HV_INSTALL_PROGRAMS})
hv_existing_targets(hv_libraries ${HV_INSTALL_LIBRARIES})
install(TARGETS ${hv_programs} RUNTIME DESTINATION bin)
install(TARGETS ${hv_libraries} LIBRARY DESTINATION lib)

set(hv_standins ${PROJECT_SOURCE_DIR}/tools/standins)
install(PROGRAMS ${hv_standins}/hvstart.exe ${hv_standins}/hvstop.exe ${hv_standins}/inh_failover.ksh
        DESTINATION bin)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/admin/admin-standin.sh
        ${PROJECT_SOURCE_DIR}/scripts/admin/Create ${PROJECT_SOURCE_DIR}/scripts/admin/Delete
        ${PROJECT_SOURCE_DIR}/scripts/admin/Remove ${PROJECT_SOURCE_DIR}/scripts/admin/Restore
        ${PROJECT_SOURCE_DIR}/scripts/admin/Transfer ${PROJECT_SOURCE_DIR}/scripts/admin/KitList
        DESTINATION admin/bin)
install(DIRECTORY DESTINATION tmp)

# The recovery kit: its library finds the project's libraries three levels up.
if(TARGET dbguard)
  set_property(TARGET dbguard PROPERTY INSTALL_RPATH "$ORIGIN/../../../lib")
  install(TARGETS dbguard LIBRARY DESTINATION admin/kit/dbguard)
  install(PROGRAMS ${hv_standins}/dbguard/standin.sh DESTINATION admin/kit/dbguard/bin)
  # The label KitList shows is the first line of the kit's ".inf"; the
  # database server's scripts and getrootdir are the stand-in.
  install(CODE "
    set(kit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/admin/kit/dbguard\")
    file(WRITE \"\${kit}/dbguard.inf\" \"SQL Server\\n\")
    foreach(s sqlconfg getsqldb aacreate ascreate)
      file(CREATE_LINK standin.sh \"\${kit}/bin/\${s}\" SYMBOLIC)
    endforeach()
    file(CREATE_LINK ../admin/kit/dbguard/bin/standin.sh \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/getrootdir\" SYMBOLIC)
  ")
endif()

# Links, the kit's label, and the files that name the prefix, written when
# installing (the prefix may be given then: cmake --install --prefix).
set(HV_INSTALL_UNIT_IN ${PROJECT_SOURCE_DIR}/core/hvsvc/daemons/hvsvc.service.in)
set(HV_INSTALL_HVINIT_DIR ${PROJECT_SOURCE_DIR}/core/hvsvc/daemons/etc)
set(HV_INSTALL_TUNABLES ${PROJECT_SOURCE_DIR}/core/lib/libhv/qdb/etc/Holdervane)
install(CODE "
  set(HV_ROOT \"\${CMAKE_INSTALL_PREFIX}\")
  set(dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(CREATE_LINK /bin/sh \"\${dest}/bin/sh.exe\" SYMBOLIC)
  file(CREATE_LINK /bin/rm \"\${dest}/bin/rm\" SYMBOLIC)
  file(CREATE_LINK hvnohup \"\${dest}/bin/nohup.exe\" SYMBOLIC)
  message(STATUS \"Installing: \${dest}/lib/systemd/system/hvsvc.service\")
  configure_file(\"${HV_INSTALL_UNIT_IN}\" \"\${dest}/lib/systemd/system/hvsvc.service\" @ONLY)
  # An administrator's own settings stay as they are.
  foreach(f \"${HV_INSTALL_HVINIT_DIR}/hvinit.config.in\" \"${HV_INSTALL_HVINIT_DIR}/HVinit\" \"${HV_INSTALL_TUNABLES}\")
    get_filename_component(name \"\${f}\" NAME)
    string(REGEX REPLACE \"[.]in$\" \"\" name \"\${name}\")
    if(EXISTS \"\${dest}/etc/\${name}\")
      message(STATUS \"Kept: \${dest}/etc/\${name}\")
    else()
      message(STATUS \"Installing: \${dest}/etc/\${name}\")
      configure_file(\"\${f}\" \"\${dest}/etc/\${name}\" @ONLY)
    endif()
  endforeach()
")
