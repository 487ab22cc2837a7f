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
# A test whose name begins with "Screenshot" has no check but the picture it leaves under build/
# for people to look at: it carries the label "screenshot" instead, so that it is not counted
# among the checks (ctest -L screenshot draws them all; a plain ctest runs them too).
# End-to-end programs (label e2e) run the built program folder, so they depend on all of it.
function(lindro_add_test_program name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lindro_testsupport lindro_testmain GTest::gmock GTest::gtest)
  gtest_discover_tests(${name}
    TEST_FILTER "-*.Screenshot*"
    PROPERTIES LABELS ${ARG_LABEL}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${name}
    TEST_FILTER "*.Screenshot*"
    TEST_LIST ${name}_SCREENSHOTS
    PROPERTIES LABELS screenshot
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
  if(ARG_LABEL STREQUAL "e2e")
    add_dependencies(${name} lindro_program)
  endif()
endfunction()
