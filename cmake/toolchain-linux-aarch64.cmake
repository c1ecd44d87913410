# 64-bit ARM Linux, cross-built with Debian's g++-aarch64-linux-gnu; its
# programs, the tests among them, run under qemu-aarch64 (qemu-user) with the
# cross toolchain's C and C++ libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(FPI_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${FPI_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${FPI_TRIPLE}-g++)

# Libraries, headers and packages only from the target's own tree, never the
# build machine's x86-64 ones in /usr/lib/x86_64-linux-gnu; pkg-config
# likewise only reads the target's .pc files.
set(CMAKE_FIND_ROOT_PATH /usr/${FPI_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/${FPI_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

find_program(FPI_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FPI_QEMU_AARCH64} -L /usr/${FPI_TRIPLE})
