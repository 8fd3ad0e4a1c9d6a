# nalo_library(<target> [DEPS <libs>...])
# One static library per folder, made of every .cpp/.h below it.
function(nalo_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|h|qrc)$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    # A folder whose sources are still to come: headers only.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# CTest's TIMEOUT of every test, in seconds: above the watchdog a test
# carries, which stands above the test's guard waits
# (tests/support/hangguard.h checks it).
set(NALO_TEST_TIMEOUT 300)

# nalo_tests(<label> [GUI] [DEPS <libs>...])
# One test executable per folder; every test carries the folder's label.
# The helpers of tests/support/ are linked in; GUI gives the program the
# main of window tests (one offscreen QApplication, tests/support/gui_main.cpp).
function(nalo_tests label)
  cmake_parse_arguments(ARG "GUI" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    return()
  endif()
  string(REPLACE "/" "_" exe ${label})
  add_executable(${exe}_tests ${srcs})
  target_include_directories(${exe}_tests PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_GUI)
    set(test_main nalo_test_gui_main)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${exe}_tests PRIVATE ${ARG_DEPS} nalo_test_support GTest::gmock ${test_main})
  gtest_discover_tests(${exe}_tests
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${label} TIMEOUT ${NALO_TEST_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# nalo_benchmark(<name> <source> [DEPS <libs>...])
function(nalo_benchmark name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# nalo_find_qt_test()
# Qt's test library, without the absolute source and build folders it puts on
# every compile line that uses it (for QFINDTESTDATA, which no test uses), so
# that a second clone of the same commit builds from the compiler cache.
macro(nalo_find_qt_test)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
endmacro()
