# Registers the test program's tests with CTest, one test per GoogleTest test, when CTest reads
# the build folder (the program is listed again whenever it is newer than the list). Included
# from a file that tests/CMakeLists.txt generates, which sets:
#   PEMROY_TEST_EXECUTABLE      the test program
#   PEMROY_TEST_WORKING_DIR     where each test runs
#   PEMROY_TEST_FILTER          which of its tests (a --gtest_filter)
#   PEMROY_TEST_PROPERTIES      the properties every test gets
#   PEMROY_TEST_SKIPPED_CODE    the exit code with which the program says its test was skipped
#   PEMROY_TESTS_FILE           the list of tests written here
#   PEMROY_TEST_REGISTRATION    the generated file itself (a list older than it is stale)
#   PEMROY_GTEST_LISTING        GoogleTest's script that lists a test program's tests for CTest
#   PEMROY_TEST_TIMEOUT         the time limit of each test on a quiet machine, in seconds
#
# GoogleTest's own discovery marks every test as skipped when its output holds "[  SKIPPED ]",
# whatever its exit code: a failing test that prints a child's output or a log holding those
# words would pass as skipped. Its listing is kept; only that pattern is swapped for the exit
# code.

if(NOT EXISTS "${PEMROY_TEST_EXECUTABLE}")
    add_test(pemroy_tests_NOT_BUILT pemroy_tests_NOT_BUILT)
    return()
endif()

if(NOT EXISTS "${PEMROY_TESTS_FILE}" OR
   NOT "${PEMROY_TESTS_FILE}" IS_NEWER_THAN "${PEMROY_TEST_EXECUTABLE}" OR
   NOT "${PEMROY_TESTS_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}" OR
   NOT "${PEMROY_TESTS_FILE}" IS_NEWER_THAN "${PEMROY_TEST_REGISTRATION}")
    include("${PEMROY_GTEST_LISTING}")
    set(listed "${PEMROY_TESTS_FILE}.listed")
    gtest_discover_tests_impl(
        TEST_EXECUTABLE "${PEMROY_TEST_EXECUTABLE}"
        TEST_EXECUTOR ""
        TEST_WORKING_DIR "${PEMROY_TEST_WORKING_DIR}"
        TEST_EXTRA_ARGS ""
        TEST_PROPERTIES ${PEMROY_TEST_PROPERTIES}
        TEST_PREFIX ""
        TEST_SUFFIX ""
        TEST_FILTER "${PEMROY_TEST_FILTER}"
        NO_PRETTY_TYPES FALSE
        NO_PRETTY_VALUES FALSE
        TEST_LIST pemroy_tests_TESTS
        CTEST_FILE "${listed}"
        TEST_DISCOVERY_TIMEOUT 120
        TEST_XML_OUTPUT_DIR "")
    file(READ "${listed}" registration)
    set(byOutput "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    string(FIND "${registration}" "${byOutput}" found)
    if(found EQUAL -1)
        # A CMake whose discovery registers tests otherwise: better no tests than tests whose
        # failures may pass as skips.
        message(FATAL_ERROR "register_tests.cmake: ${PEMROY_GTEST_LISTING} no longer marks "
                            "skips as this script expects")
    endif()
    string(REPLACE "${byOutput}" "SKIP_RETURN_CODE ${PEMROY_TEST_SKIPPED_CODE}"
                   registration "${registration}")
    file(WRITE "${PEMROY_TESTS_FILE}" "${registration}")
    file(REMOVE "${listed}")
endif()
include("${PEMROY_TESTS_FILE}")

# The time limit only stops a test that hangs; it grows with the machine's load as the tests' own
# deadlines do (support/scaled_time.h): by PEMROY_TEST_TIME_FACTOR, and at least by the load per
# core when CTest starts (the last minute's average or the processes runnable now, whichever is
# higher), rounded up.
set(factor 1)
if("$ENV{PEMROY_TEST_TIME_FACTOR}" MATCHES "^([0-9]+)(\\.([0-9]*))?$")
    set(factor "${CMAKE_MATCH_1}")
    if("${CMAKE_MATCH_3}" MATCHES "[1-9]")
        math(EXPR factor "${factor} + 1")
    endif()
endif()
if(EXISTS /proc/loadavg)
    file(READ /proc/loadavg load)
    cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
    if(load MATCHES "^([0-9]+)[.0-9]* [.0-9]+ [.0-9]+ ([0-9]+)/" AND cores GREATER 0)
        set(busy "${CMAKE_MATCH_1}")
        if(CMAKE_MATCH_2 GREATER busy)
            set(busy "${CMAKE_MATCH_2}")
        endif()
        math(EXPR perCore "(${busy} + ${cores} - 1) / ${cores}")
        if(perCore GREATER factor)
            set(factor "${perCore}")
        endif()
    endif()
endif()
if(factor LESS 1)
    set(factor 1)
endif()
math(EXPR timeout "${PEMROY_TEST_TIMEOUT} * ${factor}")
set_tests_properties(${pemroy_tests_TESTS} PROPERTIES TIMEOUT ${timeout})
