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
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lindro_testsupport lindro_testmain GTest::gmock GTest::gtest)
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
