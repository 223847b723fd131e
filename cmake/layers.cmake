# skavn_layer_headers(<target> <folder> [<source folder>]): the include directory of <target>
# holds <folder> alone, reached as "<folder>/...". Code that links <target> finds that folder's
# headers and those of the layers <target> links, and nothing else of the tree, so an include
# of a layer above, or of one not linked, fails the build. The folder's files lie in
# <source folder> of the project (by default <folder> itself): the test code's libraries in
# testing/ keep the short names that their users include.
function(skavn_layer_headers target folder)
  set(source ${folder})
  if(ARGC GREATER 2)
    set(source ${ARGV2})
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${source} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
