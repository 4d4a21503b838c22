# Included by the top-level CMakeLists.txt before any subsystem when
# KVTXI_BUILD_FUZZ is on: every library is built with libFuzzer's coverage
# instrumentation and with AddressSanitizer and UndefinedBehaviorSanitizer,
# and undefined behaviour aborts, so that the fuzzer reports it.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KVTXI_BUILD_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
set(KVTXI_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
add_compile_options(-fsanitize=fuzzer-no-link ${KVTXI_SANITIZERS} -fno-omit-frame-pointer -g)
add_link_options(${KVTXI_SANITIZERS})
