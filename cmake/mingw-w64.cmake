# Cross-builds the Windows screen saver with Debian's mingw-w64 (64-bit):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_sparks_triple x86_64-w64-mingw32)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32 model
# of this GCC lacks. Linked statically, it adds no DLL.
set(CMAKE_C_COMPILER ${_sparks_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_sparks_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_sparks_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_sparks_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run as Windows programs under Wine, in the build's own prefix
# (tests/win32/wine-run.sh sets it up).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/win32/wine-run.sh)
