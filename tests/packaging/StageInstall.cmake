# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build tree BUILD_DIR into a fresh STAGE directory (DESTDIR), as a package build
# does, without root.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install
                        ${BUILD_DIR}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed: ${status}")
endif()
