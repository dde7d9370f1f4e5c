# Cross-builds a static 32-bit little-endian MIPS (mipsel) Linux borven with
# Debian's g++-mipsel-linux-gnu, for the CLI suite to run under
# qemu-mipsel-static: the 32-bit host, where long is 32 bits.
#   cmake -S . -B build-mipsel -DCMAKE_TOOLCHAIN_FILE=cmake/mipsel-linux-gnu.cmake
set(borven_cross_arch mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
