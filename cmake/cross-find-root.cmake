# Shared by the toolchain files: programs (the build's tools) come from this
# machine, libraries, headers and packages only from the target's tree
# (CMAKE_FIND_ROOT_PATH, where the toolchain file names one).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
