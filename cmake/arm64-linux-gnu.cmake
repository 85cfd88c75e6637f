# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for arm64 (aarch64) Linux on an amd64 Debian: the cross compiler of
# crossbuild-essential-arm64, the arm64 libraries installed beside the amd64 ones by multiarch
# (/usr/lib/aarch64-linux-gnu, headers shared in /usr/include), Qt's code generators (moc, rcc)
# from the amd64 Qt, and qemu-aarch64-static to run what the build and ctest run.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries, headers and CMake packages of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH /)
# pkg-config must read the arm64 .pc files, never the amd64 ones.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Qt's tools run on the build machine: the amd64 Qt of the same version provides them.
set(QT_HOST_PATH /usr CACHE PATH "Qt installation of the build machine")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "CMake packages of the build machine's Qt")

# The arm64 programs the build runs (the demo tables, the pictures) and ctest's tests run under
# the user-mode emulator, with the arm64 loader and C library of the multiarch packages, below /
# like every other arm64 library. Never the cross toolchain's copies (/usr/aarch64-linux-gnu):
# they are another build of the C library, and its loader with the multiarch C library leaves
# every thread start spinning for ever.
find_program(KALVENTO_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KALVENTO_QEMU_AARCH64};-L;/")
