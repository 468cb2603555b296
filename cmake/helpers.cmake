# add_unit_test(NAME SOURCES... LIBS ...): one GoogleTest executable registered with CTest.
# Tests run from the build folder; TEST_DATA_DIR points at the checked-in test data and
# BUILD_DIR at the build folder; headers under tests/ (support/, fixtures) are included
# from the tests folder.
function(add_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests"
    BUILD_DIR="${PROJECT_BINARY_DIR}")
  # One CTest test per executable: GoogleTest reports each failing case in the output.
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# add_bench(NAME SOURCES... LIBS ...): one Google Benchmark executable (not run by CTest).
function(add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  # tests/support/ holds what tests and benchmarks share (temporary folders).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endfunction()
