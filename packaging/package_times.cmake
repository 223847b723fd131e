# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): the times in a package are those
# of the commit it is built from, wherever and whenever it is packed.
#
# cpack gives every file in a package, and the archives around them, the time SOURCE_DATE_EPOCH
# when that is set. Without it, this takes the commit time from packaging/commit_time, which
# `git archive` fills in (export-subst in .gitattributes), so that a release tarball gives the
# same package as the clone it was made from; in a checkout that file holds only its
# placeholder, and the time of the last commit comes from git. Otherwise the times stay those
# of the build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  file(READ "${CPACK_SKAVN_SOURCE_DIR}/packaging/commit_time" epoch)
  string(STRIP "${epoch}" epoch)
  if(NOT epoch MATCHES "^[0-9]+$")
    find_program(GIT git)
    if(GIT)
      execute_process(COMMAND ${GIT} -C "${CPACK_SKAVN_SOURCE_DIR}" log -1 --format=%ct
                      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE result ERROR_QUIET)
      if(NOT result EQUAL 0)
        set(epoch "")
      endif()
    endif()
  endif()
  if(epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
# A zip entry also holds its time as a local date and time: local to UTC here, not to the zone
# of whoever packs.
set(ENV{TZ} "UTC0")
