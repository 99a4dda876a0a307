# Builds each include probe (tests/folders/IncludeProbe.cpp) and checks the
# outcome its table line expects: "down" compiles; "up" fails because the
# compiler finds no such header, not for any other reason.
#   cmake -DBUILD_DIR=... -DPROBES="name|header|down,name|header|up,..." -P FolderOrder.cmake
set(_wrong "")
string(REPLACE "," ";" _probes "${PROBES}")
foreach(_probe IN LISTS _probes)
  if(NOT _probe)
    continue()
  endif()
  string(REPLACE "|" ";" _fields "${_probe}")
  list(GET _fields 0 _name)
  list(GET _fields 1 _header)
  list(GET _fields 2 _expect)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target sol_include_probe_${_name}
    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  string(FIND "${_out}" "${_header}: No such file or directory" _missing)
  if(_expect STREQUAL "down" AND NOT _result EQUAL 0)
    string(APPEND _wrong "${_name}: ${_header} should compile, but:\n${_out}\n")
  elseif(_expect STREQUAL "up" AND _result EQUAL 0)
    string(APPEND _wrong "${_name}: ${_header} compiled, though its folder is not linked\n")
  elseif(_expect STREQUAL "up" AND _missing EQUAL -1)
    string(APPEND _wrong "${_name}: ${_header} failed for another reason than a missing header:\n${_out}\n")
  endif()
endforeach()
if(_wrong)
  message(FATAL_ERROR "${_wrong}")
endif()
