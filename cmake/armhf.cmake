# The board: 32-bit ARM, with Debian's cross compiler and Debian's armhf libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# GCC remarks on every argument that it passes differently from GCC 6.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH top)
execute_process(COMMAND ${top}/scripts/arm-sysroot COMMAND_ERROR_IS_FATAL ANY)

set(CMAKE_SYSROOT ${top}/build/arm-sysroot)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_SYSROOT}/usr/lib/arm-linux-gnueabihf/pkgconfig)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${CMAKE_SYSROOT})
