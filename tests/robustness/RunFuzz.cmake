# Builds the fuzzers with clang++ and runs one of them for a fixed time.
#
#   cmake -DSOURCE_DIR=<fuzz folder> -DWORK_DIR=<build folder> -DSECONDS=<n>
#         [-DSHARES=<n>] [-DTARGET=<fuzzer> -DCORPUS=<seed folder name>] [-DQt6_DIR=<dir>] -P RunFuzz.cmake
#
# CLATTERN_FUZZ_SECONDS in the environment overrides SECONDS. SECONDS is the
# time of all the fuzzers together: this one runs for its share, SECONDS / SHARES
# (at least a second). The fuzzer runs on
# a copy of the seed corpus, so what it learns never lands in the source tree;
# anything that breaks a property is kept in WORK_DIR/findings/.

foreach(required SOURCE_DIR WORK_DIR SECONDS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "RunFuzz.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT DEFINED TARGET)
  set(TARGET fuzz_textformats)
  set(CORPUS corpus)
endif()
if(DEFINED ENV{CLATTERN_FUZZ_SECONDS})
  set(SECONDS $ENV{CLATTERN_FUZZ_SECONDS})
endif()
if(NOT DEFINED SHARES)
  set(SHARES 1)
endif()
math(EXPR SECONDS "${SECONDS} / ${SHARES}")
if(SECONDS LESS 1)
  set(SECONDS 1)
endif()

find_program(CLANGXX NAMES clang++ clang++-14 REQUIRED)
set(build ${WORK_DIR}/build)
set(configure_args -S ${SOURCE_DIR} -B ${build} -DCMAKE_CXX_COMPILER=${CLANGXX})
if(Qt6_DIR)
  list(APPEND configure_args -DQt6_DIR=${Qt6_DIR})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${configure_args} OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Configuring the fuzzer with ${CLANGXX} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Building the fuzzer failed")
endif()

set(corpus ${WORK_DIR}/${CORPUS})
set(findings ${WORK_DIR}/findings-${TARGET})
file(REMOVE_RECURSE ${corpus})
file(MAKE_DIRECTORY ${findings})
file(COPY ${SOURCE_DIR}/${CORPUS}/ DESTINATION ${corpus})

message(STATUS "Fuzzing for ${SECONDS} s")
execute_process(
  COMMAND ${build}/${TARGET} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${findings}/ ${corpus}
  RESULT_VARIABLE failed)
if(failed)
  file(GLOB found ${findings}/*)
  message(FATAL_ERROR "The fuzzer broke a property (exit ${failed}); inputs: ${found}")
endif()
