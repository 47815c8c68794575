# The Debian package, built by `make deb` (cpack -G DEB in the build directory): the three programs, their
# manual pages and the screen file, installed under /usr. dpkg-shlibdeps computes the library
# dependencies; prebuild.cmake gives the staged tree the documentation Debian asks of every package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME maildig)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "MAILDIG developers <maildig@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen search of QWK offline-mail message files")
# The long description, in lines shorter than 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A text-mode program that searches QWK-layout message files, one per\n"
  "conference, for a word, a phrase or a small boolean expression, and pages\n"
  "through the matching messages. It never writes to the message files.\n"
  "maildig-import brings QWK packets into its directory layout, and\n"
  "maildig-search runs the same search from the shell.")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/prebuild.cmake)
# Read by prebuild.cmake, which sees only the CPACK_ variables.
set(CPACK_MAILDIG_DEB_DIR ${CMAKE_CURRENT_LIST_DIR})
include(CPack)
