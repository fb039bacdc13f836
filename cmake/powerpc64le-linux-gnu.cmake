# 64-bit ppc64le Linux with Debian's cross compiler (g++-powerpc64le-linux-gnu):
# little-endian, long double is a pair of doubles. Programs built here run under
# qemu-user with the target's C library from /usr/powerpc64le-linux-gnu; CTest
# and GoogleTest's test discovery start them the same way.
# needs: g++-powerpc64le-linux-gnu qemu-user
set(RETTANGOLO_TRIPLET powerpc64le-linux-gnu)
set(RETTANGOLO_PROCESSOR ppc64le)
set(RETTANGOLO_DEB_ARCHITECTURE ppc64el)
set(RETTANGOLO_BUILD_NAME ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le -L /usr/${RETTANGOLO_TRIPLET})
