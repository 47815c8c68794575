# Run by cpack on the staged tree before it builds the .deb: the manual pages compressed as Debian
# wants them (gzip -9n, so without a time stamp), and the changelog and copyright file under
# /usr/share/doc/maildig.
set(usr ${CPACK_TEMPORARY_DIRECTORY}/usr)
if(NOT IS_DIRECTORY ${usr}/bin)
  message(FATAL_ERROR "prebuild.cmake: no staged tree in ${CPACK_TEMPORARY_DIRECTORY}")
endif()

set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})
configure_file(${CPACK_MAILDIG_DEB_DIR}/changelog.in ${doc}/changelog @ONLY)
file(COPY_FILE ${CPACK_MAILDIG_DEB_DIR}/copyright ${doc}/copyright)

file(GLOB pages ${usr}/share/man/man1/*.1)
foreach(file IN LISTS pages ITEMS ${doc}/changelog)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "prebuild.cmake: gzip ${file} failed")
  endif()
endforeach()
file(GLOB_RECURSE files ${usr}/share/*)
file(CHMOD ${files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
