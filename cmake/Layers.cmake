# The client's layers: one folder, one target. What a layer's files may include is
# derived from target_link_libraries, once every target is known (the end of the
# top-level list): its own folder, the folders of the layers it links and of those
# they link publicly, and the system headers of the libraries among them.

# hunt_layer(<target> <folder> [EXCLUDE <file>...]): a static library of the folder's
# sources (an interface library when it has none), its files checked at build time.
# Files of subfolders belong to the subfolder's layer. EXCLUDE leaves sources out of the
# library (they are still checked), e.g. the main of an executable of the same folder.
function(hunt_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE")
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
  else()
    add_library(${target} INTERFACE)
  endif()
  hunt_layer_of(${target} ${folder})
endfunction()

# hunt_layer_of(<target> <folder>): an existing target (an executable) as the layer of a folder.
function(hunt_layer_of target folder)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  set_property(GLOBAL APPEND PROPERTY HUNT_LAYERS ${target})
  set_property(GLOBAL PROPERTY HUNT_LAYER_FOLDER_${target} ${folder})
  set_property(GLOBAL PROPERTY HUNT_LAYER_FILES_${target} ${files})
endfunction()

# hunt_headers_of(<library target> <pattern>...): system headers (names "s:path", as
# cmake/CheckLayer.cmake writes them) that only the layers linking the library may include.
function(hunt_headers_of library)
  set_property(GLOBAL APPEND PROPERTY HUNT_HEADER_OWNERS ${library})
  string(MAKE_C_IDENTIFIER "${library}" key)
  set_property(GLOBAL PROPERTY HUNT_HEADERS_${key} ${ARGN})
endfunction()

# What <target> reaches: its direct links, then what those link publicly, transitively.
function(hunt_reach target out)
  get_target_property(direct ${target} LINK_LIBRARIES)
  get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
  set(todo "")
  foreach(lib IN LISTS direct iface)
    if(lib AND NOT lib MATCHES "^\\$<")
      list(APPEND todo ${lib})
    endif()
  endforeach()
  set(seen "")
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    # A library imported in a subfolder (Qt, found by window/) is not a target here:
    # reached by name, it is not followed further.
    if(NOT TARGET ${lib})
      continue()
    endif()
    # An alias is reached under both names.
    get_target_property(real ${lib} ALIASED_TARGET)
    if(real)
      list(APPEND seen ${real})
      set(lib ${real})
    endif()
    get_target_property(next ${lib} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS next)
      if(dep AND NOT dep MATCHES "^\\$<")
        list(APPEND todo ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(hunt_check_layers)
  get_property(layers GLOBAL PROPERTY HUNT_LAYERS)
  get_property(owners GLOBAL PROPERTY HUNT_HEADER_OWNERS)
  foreach(layer IN LISTS layers)
    get_property(folder GLOBAL PROPERTY HUNT_LAYER_FOLDER_${layer})
    get_property(files GLOBAL PROPERTY HUNT_LAYER_FILES_${layer})
    hunt_reach(${layer} reached)
    set(allowed ${folder})
    foreach(lib IN LISTS reached)
      get_property(f GLOBAL PROPERTY HUNT_LAYER_FOLDER_${lib})
      if(f)
        list(APPEND allowed ${f})
      endif()
    endforeach()
    set(forbid "")
    foreach(owner IN LISTS owners)
      if(NOT owner IN_LIST reached)
        string(MAKE_C_IDENTIFIER "${owner}" key)
        get_property(patterns GLOBAL PROPERTY HUNT_HEADERS_${key})
        list(APPEND forbid ${patterns})
      endif()
    endforeach()
    set(config ${CMAKE_BINARY_DIR}/layers/${layer}.cmake)
    set(stamp ${CMAKE_BINARY_DIR}/layers/${layer}.ok)
    file(CONFIGURE OUTPUT ${config} CONTENT
      "set(LAYER ${layer})\nset(FILES \"${files}\")\nset(ALLOWED \"${allowed}\")\nset(FORBID [==[${forbid}]==])\nset(STAMP ${stamp})\n" @ONLY)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DLAYER_FILE=${config} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayer.cmake
      DEPENDS ${files} ${config} ${CMAKE_SOURCE_DIR}/cmake/CheckLayer.cmake
      COMMENT "Checking the includes of ${layer}" VERBATIM)
    add_custom_target(${layer}_includes ALL DEPENDS ${stamp})
    get_target_property(type ${layer} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      add_dependencies(${layer} ${layer}_includes)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hunt_check_layers)
