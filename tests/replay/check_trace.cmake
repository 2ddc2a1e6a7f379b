# Runs one scenario and compares its trace with the one checked in; with
# UPDATE set, writes the new trace over the checked-in one instead.
#   cmake -DTOOL=... -DSCENARIO=... -DEXPECTED=... -DACTUAL=... [-DARGS=--draws] [-DUPDATE=ON] -P check_trace.cmake
# EMULATOR, when set, is the command the tool runs under (a cross build's).
execute_process(COMMAND ${EMULATOR} ${TOOL} ${SCENARIO} ${ARGS}
                OUTPUT_FILE ${ACTUAL} ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SCENARIO}: the replay ended with ${rc}: ${err}")
endif()
if(UPDATE)
  file(COPY_FILE ${ACTUAL} ${EXPECTED})
  message(STATUS "updated ${EXPECTED}")
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${ACTUAL} RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff ${EXPECTED} ${ACTUAL} OUTPUT_VARIABLE d)
  string(SUBSTRING "${d}" 0 3000 d)
  message(FATAL_ERROR "${SCENARIO}: the trace differs from ${EXPECTED}\n"
                      "(new trace in ${ACTUAL}; the update_replay_traces target checks it in)\n${d}")
endif()
