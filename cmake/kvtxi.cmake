# Helpers shared by every subsystem's CMakeLists.txt.

# kvtxi_subsystem(<target> [DEPS ...])
# The subsystem's static library, made of every .cpp file of its folder (and
# subfolders), so that files can be added without editing a shared list.
# Headers are included as "<subsystem>/<header>" from src/.
function(kvtxi_subsystem target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    if(NOT EXISTS ${placeholder})
      file(WRITE ${placeholder} "// no sources yet\n")
    endif()
    set(sources ${placeholder})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# kvtxi_test_folder(<target> [DEPS ...])
# One GoogleTest executable of every .cpp file of a test folder, registered
# with CTest test by test. Nothing is made while the folder has no sources.
function(kvtxi_test_folder target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(TARGET kvtxi_test_support)
    target_link_libraries(${target} PRIVATE kvtxi_test_support)
  endif()
  target_compile_definitions(${target} PRIVATE
    KVTXI_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    KVTXI_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KVTXI_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600)
endfunction()
