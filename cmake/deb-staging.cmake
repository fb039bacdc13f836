# Run by cpack after it has installed the files into its staging directory:
# what a Debian package holds beyond the installed files. The manual pages
# compressed with the highest compression and no time stamp, the changelog
# and the copyright notice in the package's documentation directory, and,
# for the static program, the override of the static-binary check. Every
# file and directory gets the usual modes whatever the umask and the modes
# of the checked-out files.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docs "${root}/share/doc/${CPACK_PACKAGE_NAME}")
set(file_mode FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(MAKE_DIRECTORY "${docs}")

foreach(page man1/rettangolo.1 it/man1/rettangolo.1)
  execute_process(COMMAND gzip -9nf "${root}/share/man/${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

configure_file("${CPACK_RETTANGOLO_SOURCE_DIR}/doc/changelog" "${docs}/changelog" @ONLY ${file_mode})
execute_process(COMMAND gzip -9nf "${docs}/changelog" COMMAND_ERROR_IS_FATAL ANY)
configure_file("${CPACK_RETTANGOLO_SOURCE_DIR}/doc/copyright" "${docs}/copyright" COPYONLY ${file_mode})

if(CPACK_RETTANGOLO_STATIC)
  set(overrides "${root}/share/lintian/overrides")
  file(MAKE_DIRECTORY "${overrides}")
  configure_file("${CPACK_RETTANGOLO_SOURCE_DIR}/doc/lintian-overrides"
                 "${overrides}/${CPACK_PACKAGE_NAME}" COPYONLY ${file_mode})
endif()

file(CHMOD_RECURSE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
