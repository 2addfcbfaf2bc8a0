# ZUN3_FUZZ=ON builds the libFuzzer targets in fuzz/ (clang only). Every
# target is then compiled with libFuzzer's coverage instrumentation,
# AddressSanitizer and UndefinedBehaviorSanitizer, so the code under test is
# instrumented as well as the fuzzers; any report aborts the process.
option(ZUN3_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)
if(ZUN3_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZUN3_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
