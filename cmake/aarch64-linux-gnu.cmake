# Linux on 64-bit ARM (Debian's arm64): little-endian, unsigned char.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SKAVN_CROSS_TRIPLE aarch64-linux-gnu)
set(SKAVN_CROSS_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
