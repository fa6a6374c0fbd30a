# SPDX-License-Identifier: MIT
# Cross build of the kit for 64-bit Windows with mingw-w64:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win
# gives build-win/bin/yrtall.exe and the other programs. The top
# CMakeLists.txt links the C and C++ runtimes statically under MinGW, so the
# programs need no DLL beyond Windows' own (KERNEL32.dll and msvcrt.dll).
#
# The programs are single-threaded, so the compiler of the win32 thread model
# comes first: it needs no winpthread library at all. The posix one, and then
# the plain name, serve where it isn't installed.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

if(NOT CMAKE_CXX_COMPILER)
  find_program(YRT_MINGW_CXX NAMES
    x86_64-w64-mingw32-g++-win32
    x86_64-w64-mingw32-g++-posix
    x86_64-w64-mingw32-g++
    REQUIRED)
  set(CMAKE_CXX_COMPILER ${YRT_MINGW_CXX})
endif()

# Libraries and headers only of the target; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
