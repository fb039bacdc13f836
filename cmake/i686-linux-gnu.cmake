# 32-bit x86 Linux with Debian's cross compiler (g++-i686-linux-gnu), which
# installs beside the other cross compilers where g++-multilib cannot. The
# programs are linked statically so that they run on an amd64 host without
# any i386 libraries. The default code generation keeps floating-point
# intermediates in x87 registers, which is the case the explicit roundings
# are written for.
# needs: g++-i686-linux-gnu
set(RETTANGOLO_TRIPLET i686-linux-gnu)
set(RETTANGOLO_PROCESSOR i686)
set(RETTANGOLO_DEB_ARCHITECTURE i386)
set(RETTANGOLO_BUILD_NAME i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
