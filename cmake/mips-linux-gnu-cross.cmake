# Shared by the toolchain files for MIPS before release 6: Debian's cross
# compilers (cmake/linux-gnu-cross.cmake), with no multiply-add of the
# MIPS IV kind. Those instructions (madd.d, msub.d, ...) round once on some
# processors and twice on others, and the compiler emits them for a multiply
# followed by an add even where contraction is off.
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_C_FLAGS_INIT "-mno-madd4")
set(CMAKE_CXX_FLAGS_INIT "-mno-madd4")
