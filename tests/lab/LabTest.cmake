# tarnwick_add_lab_test(NAME <ctest name> COMMAND <program> [args...]
#                       [ENVIRONMENT <var=value>...] [TIMEOUT <seconds>])
#
# Registers a test that runs COMMAND in the scanner namespace of a lab of its
# own (tests/lab/run-in-lab.sh), labelled "lab". Every run makes a lab with
# unique names, so lab tests may run in parallel. Without root or network
# namespaces the test is reported as skipped, or fails when CI is set.
include_guard(GLOBAL)
set(TARNWICK_LAB_DIR ${CMAKE_CURRENT_LIST_DIR})

function(tarnwick_add_lab_test)
  cmake_parse_arguments(LAB "" "NAME;TIMEOUT" "COMMAND;ENVIRONMENT" ${ARGN})
  if(NOT LAB_TIMEOUT)
    set(LAB_TIMEOUT 300)
  endif()
  add_test(NAME ${LAB_NAME} COMMAND ${TARNWICK_LAB_DIR}/run-in-lab.sh ${LAB_COMMAND})
  set_tests_properties(${LAB_NAME} PROPERTIES
    LABELS lab
    SKIP_RETURN_CODE 77
    FIXTURES_REQUIRED "${TARNWICK_GUARD_FIXTURE}"
    TIMEOUT ${LAB_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARNWICK_LAB_SLOW_ECHO=$<TARGET_FILE:lab_slow_echo>;${LAB_ENVIRONMENT}")
endfunction()
