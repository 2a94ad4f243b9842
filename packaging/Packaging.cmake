# SPDX-License-Identifier: GPL-3.0-or-later
# Installation and the Debian package. Included from the top CMakeLists.txt before src/: the
# program compiles in the absolute path of its help file, and a package build points that path at
# the installed copy before src/shell reads it.

option(ZRPOV_PACKAGE "Build for installation: the program opens the installed help file" OFF)
set(ZRPOV_MAINTAINER "zrpov developers <zrpov@example.org>"
    CACHE STRING "Maintainer field of the Debian package: a name and an e-mail address")

# Debian packages install under /usr; a package build that was given no prefix gets that one.
if(ZRPOV_PACKAGE AND CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install path prefix" FORCE)
endif()
include(GNUInstallDirs)

# The help file: the build tree's copy for development, the installed one for a package. The
# path follows ZRPOV_PACKAGE and the prefix unless it was set by hand.
set(ZRPOV_HELP_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/zrpov/help)
set(_zrpov_help_build "${CMAKE_BINARY_DIR}/help/ZR_HELP_PROJECT.html")
set(_zrpov_help_installed "${CMAKE_INSTALL_FULL_DATADIR}/zrpov/help/ZR_HELP_PROJECT.html")
if(ZRPOV_PACKAGE)
  set(_zrpov_help "${_zrpov_help_installed}")
else()
  set(_zrpov_help "${_zrpov_help_build}")
endif()
if(NOT DEFINED CACHE{ZRPOV_HELP_FILE_PATH}
   OR ZRPOV_HELP_FILE_PATH STREQUAL _zrpov_help_build
   OR ZRPOV_HELP_FILE_PATH STREQUAL "${_ZRPOV_HELP_FILE_PATH_CHOSEN}")
  set(ZRPOV_HELP_FILE_PATH "${_zrpov_help}"
      CACHE STRING "Absolute path of the help file the program opens" FORCE)
endif()
set(_ZRPOV_HELP_FILE_PATH_CHOSEN "${_zrpov_help}" CACHE INTERNAL "")
if(ZRPOV_PACKAGE AND NOT ZRPOV_HELP_FILE_PATH STREQUAL _zrpov_help_installed)
  message(WARNING "The program will look for its help at ${ZRPOV_HELP_FILE_PATH}, "
                  "but the package installs it at ${_zrpov_help_installed}")
endif()

# The manual page: the version and the help file's path filled in, compressed as Debian wants.
find_program(ZRPOV_GZIP gzip REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake)
set(_zrpov_man ${CMAKE_BINARY_DIR}/packaging/zrpov.1)
zrpov_configure_man_page(${CMAKE_CURRENT_LIST_DIR}/zrpov.1.in ${_zrpov_man} ${PROJECT_VERSION}
                         "${ZRPOV_HELP_FILE_PATH}")
add_custom_command(OUTPUT ${_zrpov_man}.gz
                   COMMAND ${ZRPOV_GZIP} -9 -n -k -f ${_zrpov_man}
                   # gzip gives the output the input's time; the build wants it newer.
                   COMMAND ${CMAKE_COMMAND} -E touch ${_zrpov_man}.gz
                   DEPENDS ${_zrpov_man}
                   COMMENT "Compressing the manual page" VERBATIM)
add_custom_target(zrpov_man ALL DEPENDS ${_zrpov_man}.gz)

# What `cmake --install` puts where (relative to the prefix).
set(ZRPOV_ICON_SIZES 16 22 24 32 48 64 128 256)
set(ZRPOV_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
# The program's target exists only once src/ has been read: its rule runs at the end of this
# directory.
cmake_language(DEFER CALL install TARGETS zrpov RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/help/ DESTINATION ${ZRPOV_HELP_INSTALL_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zrpov.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/zrpov.svg DESTINATION ${ZRPOV_ICON_DIR}/scalable/apps)
foreach(size ${ZRPOV_ICON_SIZES})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/zrpov-${size}.png
          DESTINATION ${ZRPOV_ICON_DIR}/${size}x${size}/apps RENAME zrpov.png)
endforeach()
install(FILES ${_zrpov_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence in Debian's machine-readable format and the package's changelog, as Debian wants
# them beside every package's documentation.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(ZRPOV_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
include(${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake)
zrpov_source_dates(ZRPOV_SOURCE_DATE ZRPOV_COPYRIGHT_YEARS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
set(_zrpov_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian.in ${_zrpov_changelog} @ONLY)
add_custom_command(OUTPUT ${_zrpov_changelog}.gz
                   COMMAND ${ZRPOV_GZIP} -9 -n -k -f ${_zrpov_changelog}
                   COMMAND ${CMAKE_COMMAND} -E touch ${_zrpov_changelog}.gz
                   DEPENDS ${_zrpov_changelog}
                   COMMENT "Compressing the package's changelog" VERBATIM)
add_custom_target(zrpov_changelog ALL DEPENDS ${_zrpov_changelog}.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${_zrpov_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The .deb: `cpack -G DEB` in a build configured with ZRPOV_PACKAGE=ON (scripts/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zrpov)
set(CPACK_PACKAGE_VENDOR zrpov)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZRPOV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZRPOV_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "verification of ZR-100 flow meters on a serial line")
# Lines of at most 79 characters: the control file indents each by one.
set(CPACK_PACKAGE_DESCRIPTION
    "zrpov is the desktop tool with which a metrology technician verifies ZR-100
flow meters on a serial line: it checks the link to the meter and shows its
stored data, runs the zero-time error stage and writes the proposed
correction, runs the time-measurement error stage against the PC clock, and
writes the meter's output-pulse weight. Its window and texts are in Russian.

The same program runs headless, printing what the window shows, and against a
simulated meter, in real or in virtual time.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the program links (Qt, the C++ and C run-times), by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its database drivers at run time, so dpkg-shlibdeps cannot see them: the records need
# the SQLite driver, a laboratory's shared database the PostgreSQL one. Qt's own dialogs (file
# dialogs, standard buttons) speak Russian with Qt's catalogue, loaded at start.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/out/")
include(CPack)
