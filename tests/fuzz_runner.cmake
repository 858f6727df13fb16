# The fuzz runner's own test, in the fuzz build: a target made to fail
# (crash_fuzz.cpp) must leave its failing input in the crash directory,
# named, shown in hex and replayable.
add_executable(crash_fuzz ${CMAKE_CURRENT_LIST_DIR}/crash_fuzz.cpp)
target_compile_options(crash_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(crash_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(crash_fuzz PRIVATE lisero_warnings)
add_test(NAME fuzz_runner_keeps_a_crash
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/fuzz_runner_keeps_a_crash.sh
          ${PROJECT_SOURCE_DIR}/scripts/run-fuzzer.sh $<TARGET_FILE:crash_fuzz>)
set_tests_properties(fuzz_runner_keeps_a_crash PROPERTIES LABELS fuzz TIMEOUT 120)
