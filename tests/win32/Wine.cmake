# Included by tests/CMakeLists.txt on Windows builds: every Windows test runs
# under Wine in a prefix of its own that the first test makes afresh.
set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_run ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)

add_test(NAME win.prefix COMMAND ${CMAKE_CURRENT_LIST_DIR}/make-prefix.sh ${wine_prefix})
set_tests_properties(win.prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300 RESOURCE_LOCK wine)

# The display-free tests share one Wine session, kept running between them
# (starting Wine's services takes seconds, a program under a running session
# a fraction of one); the tests on a display start a session of their own on
# their Xvfb, after that one has ended.
set(wine_environment "WINEPREFIX=${wine_prefix};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME win.session.start COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-session.sh start)
add_test(NAME win.session.stop COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-session.sh stop)
set_tests_properties(win.session.start PROPERTIES FIXTURES_SETUP wine_session FIXTURES_REQUIRED wine_prefix
  RESOURCE_LOCK wine ENVIRONMENT "${wine_environment}" TIMEOUT 120)
set_tests_properties(win.session.stop PROPERTIES FIXTURES_CLEANUP wine_session FIXTURES_REQUIRED wine_prefix
  RESOURCE_LOCK wine ENVIRONMENT "${wine_environment}")

# Every other test: in the prefix, one at a time. KIND is "display" for a test
# that starts its own session on an Xvfb, "session" for one in the shared one.
function(sparks_wine_test name kind)
  set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine ENVIRONMENT "${wine_environment}" ${ARGN})
  if(kind STREQUAL "display")
    set_tests_properties(${name} PROPERTIES DEPENDS win.session.stop FIXTURES_REQUIRED wine_prefix)
  else()
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "wine_prefix;wine_session")
  endif()
endfunction()

# Wine may report status 0 for a program that crashed; its report gives it away.
set(wine_crash "Unhandled exception|Unhandled page fault|page fault on")

# A GoogleTest program in the shared session, one ctest entry per test suite
# (win.PROGRAM.SUITE), the suites read from its sources.
function(sparks_wine_suites program)
  get_target_property(sources ${program} SOURCES)
  get_target_property(source_dir ${program} SOURCE_DIR)
  set(suites "")
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source ${source_dir}/${source})
    endif()
    file(STRINGS ${source} lines REGEX "^TEST(_F)?\\(")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^TEST(_F)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${line}")
      # Death tests are built only where out-of-range values abort (the sanitizer pass).
      if(NOT suite MATCHES "DeathTest$")
        list(APPEND suites ${suite})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  foreach(suite IN LISTS suites)
    add_test(NAME win.${program}.${suite} COMMAND ${program} --gtest_filter=${suite}.*)
    sparks_wine_test(win.${program}.${suite} session TIMEOUT 120
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [1-9]"
      FAIL_REGULAR_EXPRESSION "${wine_crash}|\\[  FAILED  \\]")
  endforeach()
endfunction()
