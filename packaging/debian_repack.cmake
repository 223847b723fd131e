# Run by cpack after it has made a package (CPACK_POST_BUILD_SCRIPTS): packs the Debian package
# again with dpkg-deb, so that its bytes depend on nothing but the files. cpack takes the modes
# of the folders and of the archives inside the package from the umask, and counts in
# Installed-Size the size that the file system gives each folder (4 KiB on ext4, less on
# tmpfs). Here every folder gets mode 755 and every file 644, or 755 when it may be run;
# Installed-Size is counted as dpkg-gencontrol counts it, 1 for each folder and each file's
# size in KiB rounded up; dpkg-deb sorts the members, makes root their owner and dates them and
# the archive SOURCE_DATE_EPOCH. Other generators are left alone.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(TOUCH touch REQUIRED)

# Sets the mode of every folder and file under root as above.
function(_skavn_fix_modes root)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK "${entry}")
      continue()
    elseif(IS_DIRECTORY "${entry}")
      file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      execute_process(COMMAND test -x "${entry}" RESULT_VARIABLE runnable)
      if(runnable EQUAL 0)
        file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
             GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      else()
        file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      endif()
    endif()
  endforeach()
  file(CHMOD "${root}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

# The installed size in KiB of the files under root, leaving out the package's own control
# folder DEBIAN: 1 for each folder (root too) and each other entry that is no regular file,
# each regular file's size rounded up to whole KiB.
function(_skavn_installed_size root out)
  set(size 1)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^${root}/DEBIAN(/|$)")
      continue()
    endif()
    if(IS_DIRECTORY "${entry}" OR IS_SYMLINK "${entry}")
      math(EXPR size "${size} + 1")
    else()
      file(SIZE "${entry}" bytes)
      math(EXPR size "${size} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  set(${out} ${size} PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/repack")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND ${DPKG_DEB} --raw-extract "${package}" "${root}"
                  COMMAND_ERROR_IS_FATAL ANY)
  _skavn_fix_modes("${root}")
  _skavn_installed_size("${root}" installed_size)
  file(READ "${root}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${installed_size}\n"
         control "${control}")
  file(WRITE "${root}/DEBIAN/control" "${control}")
  # dpkg-deb only moves later times back to SOURCE_DATE_EPOCH; earlier ones are moved too.
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND find "${root}" -exec ${TOUCH} -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE "${package}")
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build "${root}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${root}")
endforeach()
