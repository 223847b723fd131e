# Linux on 32-bit x86 (Debian's i386): 32-bit long and size_t. Built with the cross compiler
# rather than the host's -m32, as gcc-multilib cannot be installed beside the other cross
# compilers.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SKAVN_CROSS_TRIPLE i686-linux-gnu)
set(SKAVN_CROSS_QEMU i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
