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
#                         HVinit and Holdervane (default tunables); one that an
#                         administrator changed is kept and the new default is
#                         written beside it as <name>.new; etc/defaults/ records
#                         the defaults installed (cmake/HvInstallEtc.cmake)
#   lib/systemd/system/   hvsvc.service, naming the programs under the prefix
#   tmp/
# DESTDIR is honoured; paths written into files are the prefix's. Every file
# and link written goes into install_manifest.txt.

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

# The targets of a list that this build has; one it lacks is reported (a
# name mistyped here, or a program no longer built), never dropped unseen.
function(hv_existing_targets out)
  set(found)
  set(missing)
  foreach(t ${ARGN})
    if(TARGET ${t})
      list(APPEND found ${t})
    else()
      list(APPEND missing ${t})
    endif()
  endforeach()
  if(missing)
    message(SEND_ERROR "HvInstall: no target ${missing} in this build: not installed (cmake/HvInstall.cmake)")
  endif()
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
    set(listed \"\${CMAKE_INSTALL_PREFIX}/admin/kit/dbguard\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${listed}/dbguard.inf\")
    foreach(s sqlconfg getsqldb aacreate ascreate)
      file(CREATE_LINK standin.sh \"\${kit}/bin/\${s}\" SYMBOLIC)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${listed}/bin/\${s}\")
    endforeach()
    file(CREATE_LINK ../admin/kit/dbguard/bin/standin.sh \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/getrootdir\"
         SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/bin/getrootdir\")
  ")
endif()

# Links, the kit's label, and the files that name the prefix, written when
# installing (the prefix may be given then: cmake --install --prefix). The
# manifest names each as cmake's own rules do: under the prefix, without
# DESTDIR.
set(HV_INSTALL_UNIT_IN ${PROJECT_SOURCE_DIR}/core/hvsvc/daemons/hvsvc.service.in)
set(HV_INSTALL_HVINIT_DIR ${PROJECT_SOURCE_DIR}/core/hvsvc/daemons/etc)
set(HV_INSTALL_TUNABLES ${PROJECT_SOURCE_DIR}/core/lib/libhv/qdb/etc/Holdervane)
install(CODE "
  set(HV_ROOT \"\${CMAKE_INSTALL_PREFIX}\")
  set(dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  foreach(link \"/bin/sh=bin/sh.exe\" \"/bin/rm=bin/rm\" \"hvnohup=bin/nohup.exe\")
    string(REPLACE \"=\" \";\" link \"\${link}\")
    list(GET link 0 target)
    list(GET link 1 name)
    file(CREATE_LINK \"\${target}\" \"\${dest}/\${name}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${HV_ROOT}/\${name}\")
  endforeach()
  message(STATUS \"Installing: \${dest}/lib/systemd/system/hvsvc.service\")
  configure_file(\"${HV_INSTALL_UNIT_IN}\" \"\${dest}/lib/systemd/system/hvsvc.service\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${HV_ROOT}/lib/systemd/system/hvsvc.service\")
  # An administrator's own settings stay as they are; a file nobody edited
  # takes the new default (cmake/HvInstallEtc.cmake).
  include(\"${PROJECT_SOURCE_DIR}/cmake/HvInstallEtc.cmake\")
  foreach(f \"${HV_INSTALL_HVINIT_DIR}/hvinit.config.in\" \"${HV_INSTALL_HVINIT_DIR}/HVinit\" \"${HV_INSTALL_TUNABLES}\")
    hv_install_etc_file(\"\${f}\" \"\${dest}\" \"\${HV_ROOT}\")
  endforeach()
")
