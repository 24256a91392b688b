#!/usr/bin/env bash
# build.sh CONFIG: configures and builds one configuration under build/CONFIG.
#   release   optimised with debug information
#   asan      AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan      ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-release}
case "$config" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAWBITMAP_BUILD_BENCHMARKS=ON) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address -DRAWBITMAP_BUILD_BENCHMARKS=OFF) ;;
  tsan) flags=(-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=thread -DRAWBITMAP_BUILD_BENCHMARKS=OFF) ;;
  *) echo "unknown configuration $config" >&2; exit 2 ;;
esac
cmake -S . -B "build/$config" -G Ninja -DRAWBITMAP_WARNINGS_AS_ERRORS=ON "${flags[@]}" >/dev/null
ninja -C "build/$config"
