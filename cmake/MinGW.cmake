# Shared by the two MinGW-w64 toolchain files, which set FPI_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR first: a cross-build for Windows with Debian's
# MinGW-w64 in its native ("win32") thread model. Tests run under Wine.
#
# Not the "posix" model: its winpthread, linked into the plug-in, keeps some
# 800 bytes of heap per load that no unload gives back, so a host that loads
# and unloads the plug-in again and again would leak. The native model needs
# no threading library at all; the price is that GCC 12 offers no
# std::thread with it, which only the tests would use.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${FPI_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${FPI_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${FPI_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${FPI_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${FPI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(FPI_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FPI_WINE})
