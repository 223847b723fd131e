# Shared by the Linux cross toolchains (cmake/<triple>.cmake): Debian's cross compiler for
# SKAVN_CROSS_TRIPLE (package g++-<triple>), the target's C library from /usr/<triple>, and
# qemu-user (package qemu-user) running the target's programs: the tests, GoogleTest's test
# discovery and the sample's maker. The end-to-end tests start the program through the same
# emulator (the test presets name it in SKAVN_RUNNER).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${SKAVN_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SKAVN_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${SKAVN_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${SKAVN_CROSS_QEMU} -L /usr/${SKAVN_CROSS_TRIPLE})
