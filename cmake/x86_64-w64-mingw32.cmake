# 64-bit x86 Windows console program with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-x86-64), linked statically like the 32-bit one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The POSIX thread model's compilers: GoogleTest needs std::mutex, which the
# win32 thread model of this GCC lacks. With -static nothing of the thread
# library is left as a DLL.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE NEVER)

# The test programs run under Wine's own 64-bit loader: the generic launcher
# script now and then fails to start a 64-bit program (a ShellExecuteEx error).
find_program(RETTANGOLO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT RETTANGOLO_WINE64)
  find_program(RETTANGOLO_WINE64 NAMES wine64)
endif()
if(RETTANGOLO_WINE64 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RETTANGOLO_WINE64})
endif()
