# Shared by the toolchain files for Debian's cross compilers: the compilers
# named after the target triplet, and libraries and headers taken only from
# that target's tree under /usr/<triplet>. Set RETTANGOLO_TRIPLET and
# RETTANGOLO_PROCESSOR before including this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${RETTANGOLO_PROCESSOR})
set(CMAKE_C_COMPILER ${RETTANGOLO_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${RETTANGOLO_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${RETTANGOLO_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
