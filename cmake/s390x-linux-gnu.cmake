# 64-bit s390x Linux with Debian's cross compiler (g++-s390x-linux-gnu):
# big-endian, long double is IEEE binary128. Programs built here run under
# qemu-user with the target's C library from /usr/s390x-linux-gnu; CTest
# and GoogleTest's test discovery start them the same way.
# needs: g++-s390x-linux-gnu qemu-user
set(RETTANGOLO_TRIPLET s390x-linux-gnu)
set(RETTANGOLO_PROCESSOR s390x)
set(RETTANGOLO_DEB_ARCHITECTURE s390x)
set(RETTANGOLO_BUILD_NAME s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/${RETTANGOLO_TRIPLET})
