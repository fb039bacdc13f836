# Shared by the toolchain files for Debian's cross compilers: the compilers
# named after the target triplet, and libraries and headers taken only from
# that target's tree under /usr/<triplet>.
#
# Each such toolchain file is the one record of its build, which the build,
# the CI jobs and scripts/release read (scripts/common.sh) and say
# nowhere else. Before including this it sets:
#   RETTANGOLO_TRIPLET           the triplet of the compilers and the tree
#   RETTANGOLO_PROCESSOR         CMAKE_SYSTEM_PROCESSOR, as uname -m names it
#   RETTANGOLO_DEB_ARCHITECTURE  Debian's architecture, for the package
#   RETTANGOLO_BUILD_NAME        the name in the release archives' and the
#                                CI jobs' names
# and after it CMAKE_CROSSCOMPILING_EMULATOR, the whole command that starts
# a program of the processor here, where it does not run natively. Its
# "# needs:" line names the Debian packages it takes, the compiler's first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${RETTANGOLO_PROCESSOR})
set(CMAKE_C_COMPILER ${RETTANGOLO_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${RETTANGOLO_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${RETTANGOLO_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/cross-find-root.cmake)
