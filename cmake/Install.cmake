# cmake --install lays Kestrel out as a desktop program (bin/, the desktop
# entry, the icon theme, the MIME type of .dt3 files, the manual, man pages and
# documentation under share/); CPack makes the Debian package of that layout
# (make deb). Included last by CMakeLists.txt, when every program is defined.
include(GNUInstallDirs)

set(KESTREL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kestrel)
set(KESTREL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kestrel)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS kestrel-cli kestrel-plcsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages carry the version and are compressed as Debian keeps them.
set(man_pages kestrel-cli kestrel-plcsim)
if(KESTREL_BUILD_GUI)
  list(APPEND man_pages kestrel)
endif()
# Debian's changelog of a native package: this version, dated when configured.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_BINARY_DIR}/changelog
     "kestrel (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Kestrel ${PROJECT_VERSION}; the README says what it does.\n\n"
     " -- The Kestrel developers <kestrel@example.org>  ${changelog_date}\n")
set(man_outputs)
foreach(page ${man_pages})
  set(configured ${CMAKE_BINARY_DIR}/man/${page}.1)
  configure_file(${packaging}/man/${page}.1 ${configured} @ONLY)
  add_custom_command(OUTPUT ${configured}.gz
    COMMAND gzip -9nf -k ${configured}
    DEPENDS ${configured}
    COMMENT "Compressing the man page ${page}.1")
  list(APPEND man_outputs ${configured}.gz)
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(man_pages ALL DEPENDS ${man_outputs} ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian's copyright file: the licence in the machine-readable layout.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
list(FILTER license_lines EXCLUDE REGEX "^(MIT License|Copyright .*)$")
set(copyright_text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Kestrel
Comment: The libraries and the font Kestrel uses are listed in THIRD-PARTY.

Files: *
Copyright: 2026 The Kestrel developers
License: Expat\n")
set(paragraph_started OFF)
foreach(line ${license_lines})
  if(line STREQUAL "")
    if(paragraph_started)
      string(APPEND copyright_text " .\n")
    endif()
  else()
    string(APPEND copyright_text " ${line}\n")
    set(paragraph_started ON)
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/copyright "${copyright_text}")

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/THIRD-PARTY ${PROJECT_SOURCE_DIR}/examples/demo.dt3
              ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${KESTREL_DOC_DIR})

if(KESTREL_BUILD_GUI)
  install(TARGETS kestrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${packaging}/kestrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${packaging}/kestrel-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME kestrel.xml)
  install(DIRECTORY ${KESTREL_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
  # The program looks for its manual in share/kestrel beside bin/.
  install(FILES ${CMAKE_BINARY_DIR}/kestrel_help.html ${CMAKE_BINARY_DIR}/kestrel_help.pdf
                ${CMAKE_BINARY_DIR}/kestrel_home.html
          DESTINATION ${KESTREL_DATA_DIR})
endif()

# cmake --install and cpack take what is built; they never build it again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "design operator screens and run them on a MELSEC PLC")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Kestrel developers <kestrel@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary first and indents the lines; an empty line parts paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kestrel is a single-window tool for trying out and debugging a MELSEC PLC
from a PC: screen design (100 pages of operator screens in .dt3 files),
screen operation ON-LINE over the MC protocol (TCP or RS-232C) or OFF-LINE as
a simulation, a device monitor with forcing, and FTP transfer of PLC program
files. The user interface is in Japanese.

The package also holds kestrel-cli (screen files, PLC devices and FTP from
the command line) and kestrel-plcsim (an MC protocol PLC to try Kestrel
ON-LINE without hardware).")
# The linked libraries come from dpkg-shlibdeps; the font is drawn with, not
# linked, and libcurl is loaded by the FTP client when it is first used, where
# dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The install and the package, checked as a user would meet them (make test).
option(KESTREL_INSTALL_TESTS "Test the install layout and the Debian package" ON)
if(KESTREL_BUILD_TESTS AND KESTREL_BUILD_GUI AND KESTREL_INSTALL_TESTS)
  add_test(NAME InstallLayout
           COMMAND bash ${packaging}/check_install.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  add_test(NAME DebianPackage
           COMMAND bash ${packaging}/check_deb.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(InstallLayout DebianPackage PROPERTIES TIMEOUT 300)
endif()
