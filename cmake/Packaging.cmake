# The .deb (scripts/package.sh): cpack -G DEB packs what `cmake --install`
# installs, under /usr. Dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME quarrow)
set(CPACK_PACKAGE_VENDOR Verrand)
set(CPACK_PACKAGE_CONTACT "Verrand <support@verrand.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search Microsoft Access databases for text")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
# Only what the files of data/CMakeLists.txt and the programs need is built
# by scripts/package.sh (the quarrow_install_files target), not the tests.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Verrand <support@verrand.com>")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# The synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quarrow searches many Microsoft Access databases (.mdb, .accdb) at once for
a piece of text or for every term of a list: in the names and data of
tables, in saved queries and in the VBA code of modules and forms. It reads
the Jet 3, Jet 4 and ACE file formats itself and never writes to a database.
.
This package holds the window quarrow, and quarrow-find and quarrow-dump,
which search and print databases from the command line.")
include(CPack)
