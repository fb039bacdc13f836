# Shared by the toolchain files for Debian's MinGW-w64 cross compilers: a
# Windows console program, linked statically so that it needs no DLL beyond
# the system's own, with libraries and headers taken only from the target's
# tree. Set RETTANGOLO_TRIPLET, RETTANGOLO_PROCESSOR, RETTANGOLO_BUILD_NAME
# (as for Linux: cmake/linux-gnu-cross.cmake) and RETTANGOLO_WINE_LOADER (the
# name of Wine's loader for that processor) before including this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${RETTANGOLO_PROCESSOR})
# The POSIX thread model's compilers: GoogleTest needs std::mutex, which the
# win32 thread model of this GCC lacks. With -static nothing of the thread
# library is left as a DLL.
set(CMAKE_C_COMPILER ${RETTANGOLO_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RETTANGOLO_TRIPLET}-g++-posix)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_ROOT_PATH /usr/${RETTANGOLO_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/cross-find-root.cmake)

# The test programs run under Wine when it is installed, through Wine's own
# loader rather than the generic launcher script.
find_program(RETTANGOLO_WINE NAMES ${RETTANGOLO_WINE_LOADER} PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT RETTANGOLO_WINE)
  find_program(RETTANGOLO_WINE NAMES ${RETTANGOLO_WINE_LOADER})
endif()
if(RETTANGOLO_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RETTANGOLO_WINE})
endif()
