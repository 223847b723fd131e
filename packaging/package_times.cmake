# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): the times in a package are those
# of the commit it is built from, wherever and whenever it is packed.
#
# cpack gives every file in a package, and the archives around them, the time SOURCE_DATE_EPOCH
# when that is set; without it, this takes the time of the last commit of the source tree.
# Outside a git checkout the times stay those of the build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(GIT git)
  if(GIT)
    execute_process(COMMAND ${GIT} -C "${CPACK_SKAVN_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE result ERROR_QUIET)
    if(result EQUAL 0 AND epoch MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    endif()
  endif()
endif()
# A zip entry also holds its time as a local date and time: local to UTC here, not to the zone
# of whoever packs.
set(ENV{TZ} "UTC0")
