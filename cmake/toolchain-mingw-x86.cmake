# 32-bit Windows, cross-built with MinGW-w64 (see MinGW.cmake).
set(FPI_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
