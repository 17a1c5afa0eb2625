# One library per src/ folder, each seeing only the headers of the folders it
# declares. Every folder gets an include root of its own under the build tree
# (include/<folder>/<folder> links to src/<folder>); a library's include path
# holds its own root and, through its declared dependencies, theirs. An
# include of a folder that is not declared, directly or below, does not
# compile, so the layering in src/README.md is kept by the build.
#
# A new folder adds itself with src/<folder>/CMakeLists.txt holding one line:
#   plenwick_library(<folder> DEPENDS <folder>... [LINKS <target>...] [PYTHON])
# PYTHON marks the folders built only with the Python extension; the others
# also form plenwick_core, which tests, fuzz targets and the test kit link.

# The include root of `folder`, created once.
function(plenwick_include_root folder out)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Gives `target` the include root of `folder` and links the declared folders'
# libraries and outside targets.
function(plenwick_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS;LINKS")
  plenwick_include_root(${folder} root)
  target_include_directories(${target} PUBLIC ${root})
  foreach(dependency IN LISTS arg_DEPENDS)
    target_link_libraries(${target} PUBLIC plenwick_${dependency})
  endforeach()
  if(arg_LINKS)
    target_link_libraries(${target} PUBLIC ${arg_LINKS})
  endif()
endfunction()

# The static library plenwick_<folder> of every .cpp below src/<folder>.
function(plenwick_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PYTHON" "" "DEPENDS;LINKS")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  add_library(plenwick_${folder} STATIC ${sources})
  plenwick_layer(plenwick_${folder} ${folder} DEPENDS ${arg_DEPENDS} LINKS ${arg_LINKS})
  if(NOT arg_PYTHON)
    set_property(GLOBAL APPEND PROPERTY PLENWICK_CORE_LIBRARIES plenwick_${folder})
  endif()
endfunction()
