# cmake -DWORK=DIR -P HvInstallEtcTest.cmake
# One etc/ file through a row of installations of changing defaults and an
# administrator's acts between them (cmake/HvInstallEtc.cmake): after each
# row the file holds what it should, and a default is beside it only when an
# edit was kept.
#   install:N   an installation whose default is "default N"
#   edit        the administrator adds a line
#   take        the administrator moves the offered <name>.new over the file
#   restore     the administrator copies the recorded default over the file
#   unrecorded  the record is gone (an installation older than the records)
# Expected: the file's text ("edited" for an edit kept), then "new" when
# <name>.new must be there, "-" when it must not.
cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/../HvInstallEtc.cmake")
if(NOT WORK)
  message(FATAL_ERROR "usage: cmake -DWORK=DIR -P HvInstallEtcTest.cmake")
endif()

set(cases
  "fresh|install:1|default 1|-"
  "unedited takes each new default|install:1,install:2,install:3|default 3|-"
  "same version again|install:1,install:1|default 1|-"
  "an edit is kept|install:1,edit,install:2|edited|new"
  "an edit stays kept|install:1,edit,install:2,install:3|edited|new"
  "the offered default taken is unedited|install:1,edit,install:2,take,install:3|default 3|-"
  "the record copied back is unedited|install:1,edit,install:2,restore,install:3|default 3|-"
  "edited then set back before an upgrade|install:1,edit,restore,install:2|default 2|-"
  "no record: kept where it differs|install:1,unrecorded,install:2|default 1|new"
  "no record: equal to the new default|install:1,unrecorded,install:1|default 1|-")

set(failures 0)
set(n 0)
foreach(c IN LISTS cases)
  math(EXPR n "${n} + 1")
  string(REPLACE "|" ";" fields "${c}")
  list(GET fields 0 what)
  list(GET fields 1 steps)
  list(GET fields 2 want)
  list(GET fields 3 wantNew)
  set(dest "${WORK}/${n}")
  file(REMOVE_RECURSE "${dest}")
  file(MAKE_DIRECTORY "${dest}/src")
  set(etc "${dest}/etc")
  string(REPLACE "," ";" steps "${steps}")
  foreach(step IN LISTS steps)
    if(step MATCHES "^install:(.*)$")
      file(WRITE "${dest}/src/Holdervane" "default ${CMAKE_MATCH_1}\n")
      set(CMAKE_INSTALL_MANIFEST_FILES)
      hv_install_etc_file("${dest}/src/Holdervane" "${dest}" "/opt/holdervane")
    elseif(step STREQUAL "edit")
      file(WRITE "${etc}/Holdervane" "edited\n")
    elseif(step STREQUAL "take")
      file(RENAME "${etc}/Holdervane.new" "${etc}/Holdervane")
    elseif(step STREQUAL "restore")
      file(COPY_FILE "${etc}/defaults/Holdervane" "${etc}/Holdervane")
    elseif(step STREQUAL "unrecorded")
      file(REMOVE "${etc}/defaults/Holdervane")
    else()
      message(FATAL_ERROR "case ${n}: unknown step ${step}")
    endif()
  endforeach()
  file(READ "${etc}/Holdervane" got)
  string(STRIP "${got}" got)
  set(gotNew "-")
  if(EXISTS "${etc}/Holdervane.new")
    set(gotNew "new")
  endif()
  if(NOT got STREQUAL want OR NOT gotNew STREQUAL wantNew)
    message(SEND_ERROR "${what}: the file holds \"${got}\" (${gotNew}), not \"${want}\" (${wantNew})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures EQUAL 0)
  file(REMOVE_RECURSE "${WORK}")
  message(STATUS "${n} rows passed")
endif()
