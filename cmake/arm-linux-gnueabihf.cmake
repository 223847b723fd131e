# Linux on 32-bit ARM with hardware floating point (Debian's armhf): 32-bit long and size_t,
# unsigned char.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(SKAVN_CROSS_TRIPLE arm-linux-gnueabihf)
set(SKAVN_CROSS_QEMU arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
