# Linux on IBM Z (s390x): big-endian, 64-bit.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(SKAVN_CROSS_TRIPLE s390x-linux-gnu)
set(SKAVN_CROSS_QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
