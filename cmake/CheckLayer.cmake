cmake_minimum_required(VERSION 3.22)
# Fails when a file of a layer includes what its layer does not link.
# Run by the build (cmake -P) with LAYER_FILE naming a file (cmake/Layers.cmake writes
# it) that sets LAYER (the target), FILES (its sources and headers), ALLOWED (the
# folders it may include from: its own and those of what it links) and FORBID (regular
# expressions of the system headers of libraries it does not link). A name is "q:" and
# the path for #include "path", "s:" and the path for #include <path>, so that a project
# folder (net/) is told from a system one. A quoted path belongs to the folder that holds
# it directly (engine/doubles/Doubles.h is engine/doubles', not engine's).
include(${LAYER_FILE})
set(faults "")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*$" "\\1:\\2" name "${line}")
    string(REGEX REPLACE "^<:" "s:" name "${name}")
    string(REGEX REPLACE "^\":" "q:" name "${name}")
    string(SUBSTRING "${name}" 2 -1 path)
    set(bad FALSE)
    if(name MATCHES "^q:")
      get_filename_component(folder "${path}" DIRECTORY)
      # A name without a folder is the including file's neighbour (a generated .moc).
      if(folder AND NOT folder IN_LIST ALLOWED)
        set(bad TRUE)
      endif()
    else()
      foreach(pattern IN LISTS FORBID)
        if(name MATCHES "${pattern}")
          set(bad TRUE)
          break()
        endif()
      endforeach()
    endif()
    if(bad)
      string(APPEND faults "  ${file}: ${path}\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${LAYER} includes what it does not link:\n${faults}")
endif()
file(WRITE ${STAMP} "")
