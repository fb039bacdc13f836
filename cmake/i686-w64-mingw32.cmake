# 32-bit x86 Windows console program with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-i686). Linked statically, so that the program needs no DLL
# beyond the system's own. The x87 unit does the arithmetic, as on the
# machines the program was made for.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
# The POSIX thread model's compilers: GoogleTest needs std::mutex, which the
# win32 thread model of this GCC lacks. With -static nothing of the thread
# library is left as a DLL.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE NEVER)

# The test programs run under Wine when it is installed; its 32-bit loader is
# started directly rather than through the generic launcher script.
find_program(RETTANGOLO_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT RETTANGOLO_WINE32)
  find_program(RETTANGOLO_WINE32 NAMES wine)
endif()
if(RETTANGOLO_WINE32 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RETTANGOLO_WINE32})
endif()
