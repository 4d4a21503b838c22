# Helpers shared by every subsystem's CMakeLists.txt.

# kvtxi_library(<target> SOURCES ... [DEPS ...])
# A static library whose headers are included as "<subsystem>/<header>" from src/.
function(kvtxi_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# kvtxi_test(<target> SOURCES ... [DEPS ...])
# A GoogleTest executable registered with CTest test by test.
function(kvtxi_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${target} PRIVATE
    KVTXI_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    KVTXI_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600)
endfunction()
