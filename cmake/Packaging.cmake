# The Debian package: the program and its manual page under /usr. The
# run-time libraries are found by dpkg-shlibdeps from the built binary; the
# print spooler's client is only recommended, since the program prints only
# when the report goes to PRN, LPT1 or LPT2.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "keldorscan")
set(CPACK_PACKAGE_VENDOR "the keldorscan project")
set(CPACK_PACKAGE_CONTACT "keldorscan maintainers <maintainers@keldorscan.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "report on a tagged-section strategy map file")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "keldorscan reads one map file in a tagged-section binary format and writes a "
  "plain-text report of at most 132 columns: the file type, version, description, "
  "tileset and map size, a character picture of the terrain, the player table, a "
  "sorted listing of every unit, building and resource site, and the tree, gold "
  "and oil totals. The report goes to a file or, through lp, to a printer.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")

include(CPack)
