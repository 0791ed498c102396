# The Debian package: every program and manual page that the install rules
# put under /usr, with the copyright file and the changelog that Debian asks
# of every package. The run-time libraries are found by dpkg-shlibdeps from
# the built programs (libspng0 for keldormap's pictures and libnettle8 for its
# SHA-256 of each map, with the version built against;
# tests/package/install_package.sh checks that every library a program links
# is there); the print spooler's client is only recommended, since
# keldorscan prints only when the report goes to PRN, LPT1 or LPT2.
# cmake/FinishInstall.cmake, run after every other install rule, compresses
# the manual pages and trims the programs as Debian's own tools do.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "keldorscan")
set(CPACK_PACKAGE_VENDOR "the keldorscan project")
set(CPACK_PACKAGE_CONTACT "keldorscan maintainers <maintainers@keldorscan.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reports on tagged-section strategy map files")
# Lines of at most 80 characters, as package tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "keldorscan reads one map file in a tagged-section binary format and writes\n"
  "a plain-text report of at most 132 columns: the file type, version,\n"
  "description, tileset and map size, a character picture of the terrain, the\n"
  "player table, a sorted listing of every unit, building and resource site,\n"
  "and the tree, gold and oil totals. The report goes to a file or, through\n"
  "lp, to a printer.\n"
  "\n"
  "keldormap reads the same map files for scripts and archives: what each map\n"
  "holds as JSON, many maps in one run, its terrain and units as a PNG\n"
  "picture, a folder of maps as a static web site to browse from disk, and a\n"
  "map as an editable JSON document, from which it makes the map again. The\n"
  "maps it reads are never changed or locked.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")

set(package_files ${PROJECT_BINARY_DIR}/package)

# The copyright file in Debian's machine-readable form, from LICENSE: its
# copyright line, and the licence's terms (MIT, which Debian names Expat)
# with each line indented by a blank and an empty line written as ".".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE does not begin with 'MIT License' and its copyright line")
endif()
set(copyright_holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" licence_terms)
string(REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REPLACE "\n" "\n " licence_terms "${licence_terms}")
file(CONFIGURE OUTPUT ${package_files}/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${copyright_holder}
License: Expat
 ${licence_terms}
")

# The changelog, in Debian's form and compressed, from CHANGELOG.md.
add_custom_command(
  OUTPUT ${package_files}/changelog.gz
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.sh ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${CPACK_PACKAGE_NAME} ${PROJECT_VERSION} ${CPACK_PACKAGE_CONTACT}
          ${package_files}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.sh
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${package_files}/changelog.gz)

install(FILES ${package_files}/copyright ${package_files}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
