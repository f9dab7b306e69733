cmake_minimum_required(VERSION 3.22)
# The include check itself (cmake/CheckLayer.cmake), on files of a made-up layer that
# links the engine only: run by ctest as cmake -DCHECKER=... -DWORK=... -P this file.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(check name content expect_ok)
  set(file ${WORK}/${name}.cpp)
  file(WRITE ${file} "${content}")
  set(stamp ${WORK}/${name}.ok)
  file(WRITE ${WORK}/${name}.cmake
    "set(LAYER ${name})\nset(FILES \"${file}\")\nset(ALLOWED \"screens/core;engine\")\nset(FORBID [==[^s:sqlite3\\.h$;^s:Q[A-Za-z]]==])\nset(STAMP ${stamp})\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DLAYER_FILE=${WORK}/${name}.cmake -P ${CHECKER}
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: refused what it links:\n${err}")
  endif()
  if(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "${name}: passed an include it does not link")
  endif()
  if(expect_ok AND NOT EXISTS ${stamp})
    message(FATAL_ERROR "${name}: passed without its stamp")
  endif()
  set(last_error "${err}" PARENT_SCOPE)
endfunction()

check(linked "#include \"engine/Ui.h\"\n#include \"screens/core/AppContext.h\"\n#include <vector>\n#include \"Neighbour.moc\"\n" TRUE)
check(above "#include \"engine/Ui.h\"\n  #  include \"screens/hunt/HuntText.h\"\n" FALSE)
if(NOT last_error MATCHES "above.cpp: screens/hunt/HuntText.h")
  message(FATAL_ERROR "the refusal does not name the file and its include:\n${last_error}")
endif()
# engine/doubles/ is a folder of its own, not the engine's.
check(subfolder "#include \"engine/doubles/Doubles.h\"\n" FALSE)
check(library "#include <sqlite3.h>\n" FALSE)
check(toolkit "#include <QWidget>\n" FALSE)
check(outside "#include \"tests/support/Drive.h\"\n" FALSE)
file(REMOVE_RECURSE ${WORK})
