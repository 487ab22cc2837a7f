option(LINDRO_BUILD_TESTS "Build the tests" ON)
option(LINDRO_BUILD_BENCH "Build the benchmarks" OFF)

if(LINDRO_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# lindro_add_test_program(<name> LABEL <label> SOURCES ... LIBS ...)
# One GoogleTest program per source folder; every test carries the folder's CTest label and runs
# with its own temporary folders (the LINDRO_* variables are set per test by the fixtures).
function(lindro_add_test_program name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lindro_testsupport GTest::gmock GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL}
    DISCOVERY_TIMEOUT 60)
  # ENVIRONMENT is a list, which the discovery script would split into separate properties: a
  # script of our own sets it once CTest has read the discovered tests.
  set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(CONFIGURE OUTPUT ${env_script} CONTENT [=[
if(DEFINED @name@_TESTS)
  set_tests_properties(${@name@_TESTS} PROPERTIES ENVIRONMENT
    "LINDRO_TEST_SOURCE_DIR=@CMAKE_SOURCE_DIR@;LINDRO_DIST_DIR=@LINDRO_DIST_DIR@;QT_QPA_PLATFORM=offscreen")
endif()
]=] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
endfunction()
