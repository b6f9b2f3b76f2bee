# The Windows build (cross-built with cmake/mingw-w64.cmake): one static
# program with no DLL beyond those every Windows has, and GoogleTest built
# from the sources Debian ships.
enable_language(RC)
add_link_options(-static -static-libgcc -static-libstdc++)

# GoogleTest with its own warning flags, not ours.
get_directory_property(_sparks_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_sparks_options}")

# mingw's GL/gl.h includes <windows.h> unless the two names it needs are
# already defined; defining them (and CALLBACK for GL/glu.h) keeps every Win32
# name out of the code above platform/. GL functions are then called through
# the import library's stubs rather than declared as DLL imports, which also
# lets the unit tests' recording stand-in define them. The Win32 layer, which
# includes <windows.h> itself, removes these again.
set(SPARKS_GL_API_DEFINITIONS -DAPIENTRY=__stdcall -DWINGDIAPI= -DCALLBACK=__stdcall)
add_definitions(${SPARKS_GL_API_DEFINITIONS})
