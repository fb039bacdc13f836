# 32-bit x86 Windows console program with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-i686). The x87 unit does the arithmetic, as on the machines
# the program was made for.
# needs: g++-mingw-w64-i686
set(RETTANGOLO_TRIPLET i686-w64-mingw32)
set(RETTANGOLO_PROCESSOR i686)
set(RETTANGOLO_BUILD_NAME i686)
set(RETTANGOLO_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)
