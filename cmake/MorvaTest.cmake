# morva_add_test(NAME sources... LIBS libs...)
# One GoogleTest executable per tested folder; every TEST becomes a CTest case.
function(morva_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "MORVA_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()
