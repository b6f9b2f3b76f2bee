# The about dialog and the shell-open routine, added to sparks_shell by
# shell/CMakeLists.txt once that target exists. Only the Platform interface
# is used here, no toolkit.
include(GNUInstallDirs)

# The pages the dialog opens. Empty means the pages installed with the
# program, found at run time beside wherever the program was installed.
set(SPARKS_HELP_PAGE "" CACHE STRING "Address opened by the about dialog's Help button (empty: the installed help page)")
set(SPARKS_HOME_PAGE "" CACHE STRING "Address opened by the about dialog's link (empty: the installed home page)")
foreach(_sparks_address IN ITEMS "${SPARKS_HELP_PAGE}" "${SPARKS_HOME_PAGE}")
  # The opener would take a leading '-' for one of its options.
  if(_sparks_address MATCHES "^-")
    message(FATAL_ERROR "A page address may not begin with '-': ${_sparks_address}")
  endif()
endforeach()

# Where the pages lie: installed, share/sparks (Debian lets administrators
# leave out share/doc); in the build tree, a copy beside the program.
set(SPARKS_PAGES_DIR "${CMAKE_INSTALL_DATADIR}/sparks")
set(SPARKS_BUILD_PAGES_DIR "share/sparks")
file(RELATIVE_PATH _sparks_pages_from_bindir "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${SPARKS_PAGES_DIR}")

# A text as hex escapes, for a C++ string literal: any byte compiles.
function(sparks_c_escape out text)
  string(HEX "${text}" _hex)
  string(REGEX REPLACE "(..)" "\\\\x\\1" _escaped "${_hex}")
  set(${out} "${_escaped}" PARENT_SCOPE)
endfunction()

# A file:// address as the program writes one (shell/PageAddress.cpp): bytes
# other than letters, digits and "/-._~" percent-encoded.
function(sparks_file_address out path)
  set(_address "file://")
  string(LENGTH "${path}" _length)
  set(_i 0)
  while(_i LESS _length)
    string(SUBSTRING "${path}" ${_i} 1 _c)
    if("${_c}" MATCHES "^[A-Za-z0-9/._~-]$")
      string(APPEND _address "${_c}")
    else()
      string(HEX "${_c}" _hex)
      string(TOUPPER "${_hex}" _hex)
      string(APPEND _address "%${_hex}")
    endif()
    math(EXPR _i "${_i} + 1")
  endwhile()
  set(${out} "${_address}" PARENT_SCOPE)
endfunction()

sparks_c_escape(SPARKS_HELP_PAGE_C "${SPARKS_HELP_PAGE}")
sparks_c_escape(SPARKS_HOME_PAGE_C "${SPARKS_HOME_PAGE}")
sparks_c_escape(SPARKS_PAGES_FROM_BINDIR_C "${_sparks_pages_from_bindir}")
sparks_c_escape(SPARKS_PAGES_FROM_BUILD_C "${SPARKS_BUILD_PAGES_DIR}")
sparks_c_escape(SPARKS_PAGES_CONFIGURED_C "${CMAKE_INSTALL_FULL_DATADIR}/sparks")
configure_file(${CMAKE_CURRENT_LIST_DIR}/PageSettings.h.in ${CMAKE_BINARY_DIR}/generated/sparks/PageSettings.h @ONLY)

# The credit lines for the tools and the GL libraries: each build names what it uses.
if(WIN32)
  set(SPARKS_TOOLS_CREDIT "Written in C++, cross-built with MinGW-w64 g++ and CMake")
  set(SPARKS_GL_CREDIT "OpenGL through Windows' own opengl32 and glu32 (WGL), timed by winmm")
else()
  set(SPARKS_TOOLS_CREDIT "Written in C++, built with g++ and CMake")
  set(SPARKS_GL_CREDIT "OpenGL by Mesa (libGL, GLX, GLU) and freeglut, packaged by Debian")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/Credits.h.in ${CMAKE_BINARY_DIR}/generated/sparks/Credits.h @ONLY)

# The pages beside the build tree's program, so Help works when it runs from
# there; the Windows build has pages of its own.
set(SPARKS_PAGES_SOURCE_DIR ${PROJECT_SOURCE_DIR}/docs)
if(WIN32)
  set(SPARKS_PAGES_SOURCE_DIR ${PROJECT_SOURCE_DIR}/docs/windows)
endif()
foreach(_sparks_page help.html index.html)
  configure_file(${SPARKS_PAGES_SOURCE_DIR}/${_sparks_page}
                 ${CMAKE_BINARY_DIR}/${SPARKS_BUILD_PAGES_DIR}/${_sparks_page} COPYONLY)
endforeach()

# What the build tree's program opens, for the about tests.
set(_sparks_help_address "${SPARKS_HELP_PAGE}")
if(_sparks_help_address STREQUAL "")
  sparks_file_address(_sparks_help_address "${CMAKE_BINARY_DIR}/${SPARKS_BUILD_PAGES_DIR}/help.html")
endif()
set(_sparks_home_address "${SPARKS_HOME_PAGE}")
if(_sparks_home_address STREQUAL "")
  sparks_file_address(_sparks_home_address "${CMAKE_BINARY_DIR}/${SPARKS_BUILD_PAGES_DIR}/index.html")
endif()
set_property(GLOBAL PROPERTY SPARKS_HELP_PAGE_ADDRESS "${_sparks_help_address}")
set_property(GLOBAL PROPERTY SPARKS_HOME_PAGE_ADDRESS "${_sparks_home_address}")

target_sources(sparks_shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Configuration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModShellExecute.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SparksIcon.cpp)

# The Windows program carries its pages inside itself instead.
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/help.html ${PROJECT_SOURCE_DIR}/docs/index.html
          DESTINATION ${SPARKS_PAGES_DIR})
endif()
