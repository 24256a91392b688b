#!/usr/bin/env bash
# build.sh CONFIG: configures and builds one configuration under build/CONFIG,
# with warnings as errors.
#   release   optimised with debug information (GCC), benchmarks included
#   asan      AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan      ThreadSanitizer
#   i386      32-bit x86 (-m32, Debian's i386 libraries), optimised
#   clang     Release build with the other compiler, clang
#   arm64     64-bit Arm Linux, cross-built with clang (arm64 multiarch
#             libraries), run under qemu user-mode emulation
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-release}
compiler=()
case "$config" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAWBITMAP_BUILD_BENCHMARKS=ON) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address -DRAWBITMAP_BUILD_BENCHMARKS=OFF) ;;
  tsan) flags=(-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=thread -DRAWBITMAP_BUILD_BENCHMARKS=OFF) ;;
  i386) flags=(-DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DRAWBITMAP_BUILD_BENCHMARKS=OFF) ;;
  clang) flags=(-DCMAKE_BUILD_TYPE=Release -DRAWBITMAP_BUILD_BENCHMARKS=OFF)
         compiler=(env CC=clang CXX=clang++) ;;
  arm64) flags=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux.cmake -DCMAKE_BUILD_TYPE=Release
                -DRAWBITMAP_BUILD_BENCHMARKS=OFF) ;;
  *) echo "unknown configuration $config" >&2; exit 2 ;;
esac
"${compiler[@]}" cmake --no-warn-unused-cli -S . -B "build/$config" -G Ninja -DRAWBITMAP_WARNINGS_AS_ERRORS=ON \
  "${flags[@]}" >/dev/null
ninja -C "build/$config"
