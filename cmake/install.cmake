# Install rules and packaging.
#
# `cmake --install BUILD` puts the program and what a desktop needs around it
# in the usual XDG places under the prefix: the man page, the .desktop entry,
# the icons, the MIME type of picture files and their thumbnailer, the
# AppStream metainfo and the copyright. `cpack -G DEB` in the build directory
# turns the same files into a .deb (see the "package" preset and
# `make package`).
include(GNUInstallDirs)
install(TARGETS kolvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(EMSCRIPTEN)
  # The browser build is served as a page, not installed on a desktop.
  return()
endif()

set(KOLVEX_DATA ${CMAKE_SOURCE_DIR}/data)
set(KOLVEX_PACKAGING ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${KOLVEX_PACKAGING})

# The man page: docs/kolvex.1.in with the sections of the usage text (the
# text --help prints) put in.
set(KOLVEX_MAN ${KOLVEX_PACKAGING}/kolvex.1)
add_custom_command(
  OUTPUT ${KOLVEX_MAN}
  COMMAND usage_text man ${KOLVEX_USAGE} ${CMAKE_SOURCE_DIR}/docs/kolvex.1.in ${PROJECT_VERSION}
          ${KOLVEX_MAN}
  DEPENDS usage_text ${KOLVEX_USAGE} ${CMAKE_SOURCE_DIR}/docs/kolvex.1.in
  COMMENT "Making the man page from docs/kolvex.1.in and docs/usage.txt"
  VERBATIM)

# The man page and the Debian changelog are installed gzipped, without a time
# stamp or name in the gzip header, so that the package builds reproducibly.
set(KOLVEX_MAN_GZ ${KOLVEX_PACKAGING}/kolvex.1.gz)
set(KOLVEX_CHANGELOG_GZ ${KOLVEX_PACKAGING}/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${KOLVEX_MAN_GZ}
  COMMAND sh -c "${GZIP} -9nc '${KOLVEX_MAN}' > '${KOLVEX_MAN_GZ}'"
  DEPENDS ${KOLVEX_MAN}
  COMMENT "Compressing the man page"
  VERBATIM)
add_custom_command(
  OUTPUT ${KOLVEX_CHANGELOG_GZ}
  COMMAND sh -c "${GZIP} -9nc '${KOLVEX_DATA}/changelog.Debian' > '${KOLVEX_CHANGELOG_GZ}'"
  DEPENDS ${KOLVEX_DATA}/changelog.Debian
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(kolvex_install_files ALL DEPENDS ${KOLVEX_MAN_GZ} ${KOLVEX_CHANGELOG_GZ})

# The copyright file in Debian's machine-readable format, built from the
# licence texts in the tree: ours (LICENSE) and the font's, whose glyphs are
# compiled into the program.
function(kolvex_license_paragraph out_var text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  # A blank line inside a field is written as a lone dot; twice, because
  # one pass cannot replace two blank lines that follow each other.
  string(REPLACE "\n \n" "\n .\n" text "${text}")
  string(REPLACE "\n \n" "\n .\n" text "${text}")
  set(${out_var} " ${text}" PARENT_SCOPE)
endfunction()

file(READ ${CMAKE_SOURCE_DIR}/LICENSE kolvex_mit)
string(FIND "${kolvex_mit}" "Permission is hereby granted" kolvex_from)
string(SUBSTRING "${kolvex_mit}" ${kolvex_from} -1 kolvex_mit)
kolvex_license_paragraph(KOLVEX_EXPAT_TEXT "${kolvex_mit}")

file(READ ${CMAKE_SOURCE_DIR}/third_party/terminus/OFL.txt kolvex_ofl)
string(FIND "${kolvex_ofl}" "SIL OPEN FONT LICENSE" kolvex_from)
string(FIND "${kolvex_ofl}" "=====" kolvex_to)
math(EXPR kolvex_length "${kolvex_to} - ${kolvex_from}")
string(SUBSTRING "${kolvex_ofl}" ${kolvex_from} ${kolvex_length} kolvex_ofl)
kolvex_license_paragraph(KOLVEX_OFL_TEXT "${kolvex_ofl}")

configure_file(${KOLVEX_DATA}/copyright.in ${KOLVEX_PACKAGING}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE
                                                               ${CMAKE_SOURCE_DIR}/third_party/terminus/OFL.txt)

install(FILES ${KOLVEX_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KOLVEX_DATA}/kolvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KOLVEX_DATA}/icons/kolvex.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES ${KOLVEX_DATA}/icons/kolvex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${KOLVEX_DATA}/kolvex-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME kolvex.xml)
# File managers show picture files by `kolvex convert --thumbnail`.
install(FILES ${KOLVEX_DATA}/kolvex.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${KOLVEX_DATA}/kolvex.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kolvex)
install(FILES ${KOLVEX_DATA}/io.github.kolvex.kolvex.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KOLVEX_PACKAGING}/copyright ${KOLVEX_CHANGELOG_GZ} ${CMAKE_SOURCE_DIR}/docs/scripting.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kolvex)

# --- The .deb ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kolvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kolvex developers")
set(CPACK_PACKAGE_CONTACT "The Kolvex developers <kolvex@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mouse-driven 16-colour paint program")
# CPack puts the summary above this text as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kolvex paints on a 640 x 480 screen of 16 colours, the way a classic DOS
paint program did: a menu bar with FILE and EDIT, a tool panel with Paint,
Box, Circle, Fill, Draw, Line and Text, a colour grid and a canvas.
.
Pictures are saved as text files of numbers (NAME.QZ1 to NAME.QZ4) and open
again unchanged, old pictures included. Kolvex converts pictures to and from
PNG, and records a session as a script that it replays to the same screen.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/;/\\\\.git/")
include(CPack)
