# The manual page of a build in a deep folder: the help file's path, longer than a line, renders
# at 80 columns without a warning and reads back whole. Run with -DSOURCE_DIR= -DWORK_DIR=.
find_program(MAN man)
if(NOT MAN)
  message("man is missing")
  return()
endif()
include(${SOURCE_DIR}/packaging/ManPage.cmake)
# Folders with hyphens, and one folder name longer than a line.
set(path "/home/technician/metrology-laboratory/zr100-verification-tool/builds")
string(APPEND path "/release-with-debug-info-for-the-bench-in-room-214/")
string(REPEAT "zrpov" 20 long_name)
string(APPEND path "${long_name}/help/ZR_HELP_PROJECT.html")
file(REMOVE_RECURSE ${WORK_DIR})
zrpov_configure_man_page(${SOURCE_DIR}/packaging/zrpov.1.in ${WORK_DIR}/zrpov.1 0.0.0 "${path}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
                        ${MAN} --warnings -l ${WORK_DIR}/zrpov.1
                OUTPUT_VARIABLE page ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man: ${status}\n${warnings}")
endif()
# Folded without hyphens: the lines joined without their indentation give the path again.
string(REGEX REPLACE "\n *" "" joined "${page}")
string(FIND "${joined}" "${path}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the page does not show ${path}:\n${page}")
endif()
