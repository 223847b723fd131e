# Run by cpack on the staged files just before it packs them (CPACK_PRE_BUILD_SCRIPTS): what a
# Debian package needs beyond what `cmake --install` puts in place, done as Debian does it.
# The programs lose the compiler's notes (.comment, .note) as Debian's dh_strip removes them.
# Manual pages are compressed with gzip -9n (no name, no time in the header) and the changelog,
# made from CHANGELOG.md, goes to usr/share/doc/<package>/changelog.gz. Other generators are
# left alone.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake)
find_program(GZIP gzip REQUIRED)
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

file(GLOB programs "${root}/${CPACK_SKAVN_BINDIR}/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_SKAVN_STRIP} --remove-section=.comment --remove-section=.note
                          "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB_RECURSE pages "${root}/${CPACK_SKAVN_MANDIR}/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$")
    execute_process(COMMAND ${GZIP} -9n "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

skavn_debian_changelog("${CPACK_SKAVN_CHANGELOG}" "${CPACK_PACKAGE_NAME}"
                       "${CPACK_PACKAGE_VERSION}" "${CPACK_PACKAGE_CONTACT}" changelog)
set(changelog_file "${root}/${CPACK_SKAVN_DOCDIR}/changelog")
file(WRITE "${changelog_file}" "${changelog}")
file(CHMOD "${changelog_file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND ${GZIP} -9n "${changelog_file}" COMMAND_ERROR_IS_FATAL ANY)
