# A toolchain file for Debian's cross compilers for 32-bit little-endian MIPS
# (gcc-mipsel-linux-gnu, and g++-mipsel-linux-gnu for C++), the console's
# word size and byte order:
#   cmake -S . -B build-psx -DCMAKE_TOOLCHAIN_FILE=mipsel-linux-gnu.cmake \
#         -Dborven_DIR=<prefix>/lib/cmake/borven
# Packages are searched only under the target's root, as in a real cross
# build, so the host tool is found through borven_DIR (or a find_package
# with NO_CMAKE_FIND_ROOT_PATH).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/mipsel-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
