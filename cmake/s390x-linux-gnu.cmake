# Cross-builds a static big-endian s390x Linux borven with Debian's
# g++-s390x-linux-gnu, for the CLI suite to run under qemu-s390x-static:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(borven_cross_arch s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
