# Cross-build for 32-bit Windows with Debian's MinGW-w64 (i686), the
# native ("win32") thread model. Tests run under Wine.
#
# Not the "posix" model: its winpthread, linked into the plug-in, keeps some
# 800 bytes of heap per load that no unload gives back, so a host that loads
# and unloads the plug-in again and again would leak. The native model needs
# no threading library at all; the price is that GCC 12 offers no
# std::thread with it, which only the tests would use.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_OBJDUMP i686-w64-mingw32-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(FPI_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FPI_WINE})
