# The about dialog and the shell-open routine, added to sparks_shell by
# shell/CMakeLists.txt once that target exists. Only the Platform interface
# is used here, no toolkit.
include(GNUInstallDirs)

# The pages the dialog opens. Empty means the pages installed with the
# program, worked out from the install prefix at configure time.
set(SPARKS_HELP_PAGE "" CACHE STRING "Address opened by the about dialog's Help button (empty: the installed help page)")
set(SPARKS_HOME_PAGE "" CACHE STRING "Address opened by the about dialog's link (empty: the installed home page)")

string(REPLACE " " "%20" _sparks_docdir_url "file://${CMAKE_INSTALL_FULL_DOCDIR}")
set(SPARKS_HELP_PAGE_ADDRESS "${SPARKS_HELP_PAGE}")
if(SPARKS_HELP_PAGE_ADDRESS STREQUAL "")
  set(SPARKS_HELP_PAGE_ADDRESS "${_sparks_docdir_url}/help.html")
endif()
set(SPARKS_HOME_PAGE_ADDRESS "${SPARKS_HOME_PAGE}")
if(SPARKS_HOME_PAGE_ADDRESS STREQUAL "")
  set(SPARKS_HOME_PAGE_ADDRESS "${_sparks_docdir_url}/index.html")
endif()
foreach(_sparks_address IN ITEMS "${SPARKS_HELP_PAGE_ADDRESS}" "${SPARKS_HOME_PAGE_ADDRESS}")
  if(_sparks_address MATCHES "[\"\\\\]" OR _sparks_address MATCHES "^-")
    message(FATAL_ERROR "A page address may not hold quotes or backslashes, nor begin with '-': ${_sparks_address}")
  endif()
endforeach()

# The about tests look the addresses up here to know what the dialog must open.
set_property(GLOBAL PROPERTY SPARKS_HELP_PAGE_ADDRESS "${SPARKS_HELP_PAGE_ADDRESS}")
set_property(GLOBAL PROPERTY SPARKS_HOME_PAGE_ADDRESS "${SPARKS_HOME_PAGE_ADDRESS}")

target_sources(sparks_shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Configuration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModShellExecute.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SparksIcon.cpp)
target_compile_definitions(sparks_shell PRIVATE
  "SPARKS_HELP_PAGE=\"${SPARKS_HELP_PAGE_ADDRESS}\""
  "SPARKS_HOME_PAGE=\"${SPARKS_HOME_PAGE_ADDRESS}\"")

install(FILES ${PROJECT_SOURCE_DIR}/docs/help.html ${PROJECT_SOURCE_DIR}/docs/index.html
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
