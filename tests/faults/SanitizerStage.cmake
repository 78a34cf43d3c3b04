# The sanitizer stage as one ctest test: the whole suite and the fuzzers under ASan and UBSan.
# It fails on a failed test or on any sanitizer report, even one from a child process
# whose exit status no test looked at.
foreach(variable SOURCE_DIR BINARY_DIR COMPILER GENERATOR JOBS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "SanitizerStage.cmake needs -D${variable}=...")
  endif()
endforeach()

function(run_step what)
  message(STATUS "sanitizer stage: ${what}")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "sanitizer stage: ${what} failed (${result})")
  endif()
endfunction()

run_step("configure" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${COMPILER}
  -DGLIMRA_SANITIZE=address,undefined -DGLIMRA_FUZZ=ON -DGLIMRA_SANITIZER_STAGE=OFF)
run_step("build" ${CMAKE_COMMAND} --build ${BINARY_DIR} --parallel ${JOBS})

# Reports go to files, one per process, so that none is lost in a child's stderr.
set(reports ${BINARY_DIR}/sanitizer-reports)
file(REMOVE_RECURSE ${reports})
file(MAKE_DIRECTORY ${reports})
# Tests that run the program as another user must still be able to report.
file(CHMOD ${reports} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_WRITE GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)
set(ENV{ASAN_OPTIONS} "halt_on_error=1:detect_leaks=1:strict_string_checks=1:log_path=${reports}/asan")
set(ENV{UBSAN_OPTIONS} "halt_on_error=1:print_stacktrace=1:log_path=${reports}/ubsan")
# The suite first, then the fuzzers together, so that their load never slows the
# tests that watch the clock; those get no more company than in the default tree.
set(testJobs ${JOBS})
if(testJobs GREATER 8)
  set(testJobs 8)
endif()
message(STATUS "sanitizer stage: tests")
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BINARY_DIR} --output-on-failure
  --parallel ${testJobs} --timeout 600 --label-exclude fuzz RESULT_VARIABLE tested)
message(STATUS "sanitizer stage: fuzzers")
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BINARY_DIR} --output-on-failure
  --parallel ${JOBS} --timeout 600 --label-regex fuzz --no-tests=error RESULT_VARIABLE fuzzed)

file(GLOB found ${reports}/*)
foreach(report ${found})
  file(READ ${report} text)
  message("---- ${report}\n${text}")
endforeach()
list(LENGTH found count)
if(count GREATER 0)
  message(FATAL_ERROR "sanitizer stage: ${count} sanitizer report(s)")
endif()
if(NOT tested EQUAL 0)
  message(FATAL_ERROR "sanitizer stage: tests failed")
endif()
if(NOT fuzzed EQUAL 0)
  message(FATAL_ERROR "sanitizer stage: a fuzzer failed")
endif()
message(STATUS "sanitizer stage: passed")
