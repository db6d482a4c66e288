# Writes the ctest file of one GoogleTest program: one ctest test per test
# suite, run as "program --gtest_filter=<suite>.*".  Called after each link
# with PROG, NAME (the program's short name), OUT, WORKDIR, LABEL, TIMEOUT and
# SERIAL (ON for programs that must run alone) and WM (ON for programs that
# drive the program on a desktop: their display gets a window manager).  A
# window suite whose name ends in "FullHD" runs on a 1920 x 1080 screen.
#
# A suite per process rather than a case per process: every test program
# loads the toolkit's ~100 shared libraries, and starting ~1500 processes cost
# more processor time than most of the cases themselves.  A suite whose name
# ends in "Clipboard" goes through the display's clipboard, one for every
# program on the display, and runs under a lock.  Window suites (LABEL gui)
# run through DISPLAYRUN, which gives each its own virtual X server: on one
# shared display, windows of other tests covered a window being grabbed.
#
# FAMILY (optional) also registers each suite a second time, as
# "<program>:<suite>@<family>" with the label "kernels", run with the
# linear-algebra library forced to that kernel family (OPENBLAS_CORETYPE);
# FAMILY "auto" takes one other than the family the library picks on this
# machine (see kernel_family.cmake).  FAMILY_ONLY ON registers the second
# runs alone (the plain ones run in another build).
execute_process(COMMAND "${CMAKE_COMMAND}" -E env OPENBLAS_VERBOSE=2 "${PROG}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE library_report RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROG} --gtest_list_tests failed (${rc})")
endif()
if(FAMILY STREQUAL "auto")
  # The library names the family it picked as it loads ("Core: Haswell").
  string(REGEX MATCH "Core: ([A-Za-z0-9_]+)" picked "${listing}\n${library_report}")
  include("${CMAKE_CURRENT_LIST_DIR}/kernel_family.cmake")
  zr_other_kernel_family("${CMAKE_MATCH_1}" FAMILY)
endif()
string(REGEX REPLACE "(^|\n)Core: [^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(text "")
set(count 0)
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with "." (a typed suite
  # carries a "# TypeParam = ..." comment after it); cases are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(test "${NAME}:${suite}")
    set(launch "")
    if(LABEL STREQUAL "gui" AND DISPLAYRUN)
      set(launch "[==[${DISPLAYRUN}]==] ")
      if(WM)
        string(APPEND launch "--wm ")
      endif()
      # A suite whose name ends in "FullHD" runs on a 1920 x 1080 screen
      # (the others on the virtual server's 1280 x 1024).
      if(suite MATCHES "FullHD$")
        string(APPEND launch "--screen 1920x1080 ")
      endif()
    endif()
    if(FAMILY)
      string(APPEND text "add_test([==[${test}@${FAMILY}]==] [==[${PROG}]==] [==[--gtest_filter=${suite}.*]==])\n")
      string(APPEND text "set_tests_properties([==[${test}@${FAMILY}]==] PROPERTIES LABELS kernels TIMEOUT ${TIMEOUT} "
             "ENVIRONMENT OPENBLAS_CORETYPE=${FAMILY} WORKING_DIRECTORY [==[${WORKDIR}]==])\n")
      math(EXPR count "${count} + 1")
      if(FAMILY_ONLY)
        continue()
      endif()
    endif()
    string(APPEND text "add_test([==[${test}]==] ${launch}[==[${PROG}]==] [==[--gtest_filter=${suite}.*]==])\n")
    set(props "LABELS ${LABEL} TIMEOUT ${TIMEOUT} WORKING_DIRECTORY [==[${WORKDIR}]==]")
    if(SERIAL)
      string(APPEND props " RUN_SERIAL TRUE")
    endif()
    # No COST here: a test's COST property outweighs its recorded time, and
    # a fixed one put every slow/ suite before the long window suites.  The
    # order comes from the recorded times (tests/CMakeLists.txt seeds a fresh
    # build's record from tests/ctest_costs.txt).
    if(suite MATCHES "Clipboard$")
      string(APPEND props " RESOURCE_LOCK display_clipboard")
    endif()
    string(APPEND text "set_tests_properties([==[${test}]==] PROPERTIES ${props})\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROG} lists no test suite")
endif()
file(WRITE "${OUT}.new" "${text}")
file(RENAME "${OUT}.new" "${OUT}")
