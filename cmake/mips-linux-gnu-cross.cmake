# Shared by the toolchain files for MIPS before release 6: Debian's cross
# compilers (cmake/linux-gnu-cross.cmake), with no multiply-add of the
# MIPS IV kind. Those instructions (madd.d, msub.d, ...) round once on some
# processors and twice on others, and wherever they are enabled the compiler
# emits them for a multiply followed by an add even with contraction off.
# Debian's compilers leave them off by default, but a -march or another
# compiler's default may turn them on: this keeps them off.
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_C_FLAGS_INIT "-mno-madd4")
set(CMAKE_CXX_FLAGS_INIT "-mno-madd4")
