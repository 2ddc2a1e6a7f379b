# 64-bit ARM, with Debian's cross compiler (g++-aarch64-linux-gnu) and the
# arm64 libraries of Debian's multiarch (libmpfr-dev:arm64 and the rest that
# scripts/install-deps installs); the programs run under qemu-user.
#   cmake -S . -B build-aarch64 -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake -DSKIRMORA_RULES_ONLY=ON
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The host's pkg-config, reading the arm64 libraries' files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# The cross compiler's C library lives in /usr/aarch64-linux-gnu, multiarch's
# (a newer build of the same one) in /usr/lib/aarch64-linux-gnu. qemu's -L
# gives the program the cross compiler's loader; without LD_LIBRARY_PATH that
# loader picks multiarch's libc, and the pair hangs at the first thread.
find_program(SKIRMORA_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SKIRMORA_QEMU_AARCH64} -L /usr/aarch64-linux-gnu -E
                                  LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib:/usr/lib/aarch64-linux-gnu)
