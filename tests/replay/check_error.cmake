# A bad scenario must end the run with exit code 2 and one line on standard
# error that names the line and the problem. The scenario's first line says
# what that line must contain: "# expect: line 3: ships must be ...".
#   cmake -DTOOL=... -DSCENARIO=... -P check_error.cmake      (a file from bad/)
#   cmake -DTOOL=... -DRUN_ARGS=... -DEXPECT=... -P check_error.cmake
# EMULATOR, when set, is the command the tool runs under (a cross build's).
if(DEFINED SCENARIO)
  file(STRINGS ${SCENARIO} first LIMIT_COUNT 1)
  string(REGEX REPLACE "^# expect: " "" EXPECT "${first}")
  string(REPLACE "\r" "" EXPECT "${EXPECT}")
  set(RUN_ARGS ${SCENARIO})
endif()
execute_process(COMMAND ${EMULATOR} ${TOOL} ${RUN_ARGS} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "exit code ${rc}, not 2; stderr: ${err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "printed a trace for a bad run: ${out}")
endif()
string(REGEX MATCHALL "\n" newlines "${err}")
list(LENGTH newlines lines)
if(NOT lines EQUAL 1 OR NOT err MATCHES "\n$")
  message(FATAL_ERROR "expected one line on stderr, got ${lines}: ${err}")
endif()
string(FIND "${err}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "stderr does not say \"${EXPECT}\": ${err}")
endif()
