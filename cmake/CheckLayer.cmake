cmake_minimum_required(VERSION 3.22)
# Fails when a file of a layer includes what lies above it or beside it.
# Run by the build (cmake -P) with LAYER_FILE naming a file that sets
# LAYER (the layer's name), FILES (its sources and headers), ALLOW (included
# names always allowed) and FORBID (regular expressions of forbidden names).
# A name is "q:" and the path for #include "path", "s:" and the path for
# #include <path>, so that a project folder (net/) is told from a system one.
include(${LAYER_FILE})
set(faults "")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*$" "\\1:\\2" name "${line}")
    string(REGEX REPLACE "^<:" "s:" name "${name}")
    string(REGEX REPLACE "^\":" "q:" name "${name}")
    if(name IN_LIST ALLOW)
      continue()
    endif()
    foreach(pattern IN LISTS FORBID)
      if(name MATCHES "${pattern}")
        string(SUBSTRING "${name}" 2 -1 path)
        string(APPEND faults "  ${file}: ${path}\n")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${LAYER} includes what it must not link:\n${faults}")
endif()
file(WRITE ${STAMP} "")
