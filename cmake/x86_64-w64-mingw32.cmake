# 64-bit x86 Windows console program with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-x86-64). Its tests run under Wine's own 64-bit loader: the
# generic launcher script now and then fails to start a 64-bit program (a
# ShellExecuteEx error).
# needs: g++-mingw-w64-x86-64
set(RETTANGOLO_TRIPLET x86_64-w64-mingw32)
set(RETTANGOLO_PROCESSOR x86_64)
set(RETTANGOLO_BUILD_NAME x86_64)
set(RETTANGOLO_WINE_LOADER wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)
