# Cross-builds a static 64-bit ARM (aarch64) Linux borven with Debian's
# g++-aarch64-linux-gnu, for the CLI suite to run under qemu-aarch64-static:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(borven_cross_arch aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
