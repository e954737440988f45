# corvane_add_test(NAME SOURCES src... [LIBS lib...])
# Declares one GoogleTest binary and registers its tests with CTest. The binaries
# share one main (tests/TestMain.cpp) that adopts the environment's locale.
find_package(GTest 1.12 REQUIRED)
include(GoogleTest)

function(corvane_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} corvane_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE CORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  # Scratch files stay inside the build tree, TMPDIR included: two build trees
  # running the same tests at once never share a folder.
  set(tmp ${CMAKE_CURRENT_BINARY_DIR}/tmp)
  file(MAKE_DIRECTORY ${tmp})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "CORVANE_TEST_TMP=${tmp}" ENVIRONMENT_MODIFICATION "TMPDIR=set:${tmp}")
endfunction()
