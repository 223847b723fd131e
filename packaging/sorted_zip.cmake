# Run by cpack after it has made a package (CPACK_POST_BUILD_SCRIPTS). cpack puts the files in a
# zip in the order in which the file system lists the staged folder, and that order differs
# between file systems; this packs the same files again in sorted order, with cmake's own zip
# writer (the one cpack uses, which also dates every entry SOURCE_DATE_EPOCH). The zip holds
# files only, as cpack's does for a package without subfolders. Other generators are left
# alone.
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT files)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${package}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${package}" --format=zip -- ${files}
                  WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
