# 32-bit x86 on a 64-bit Linux host (Debian's gcc-multilib/g++-multilib).
# The default code generation keeps floating-point intermediates in x87
# registers, which is the case the explicit roundings are written for.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE NEVER)
