#!/usr/bin/env bash
# build.sh CONFIG: configures and builds one configuration under build/CONFIG.
#   release   optimised with debug information
#   asan      AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan      ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-release}
case "$config" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address) ;;
  tsan) flags=(-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=thread) ;;
  *) echo "unknown configuration $config" >&2; exit 2 ;;
esac
cmake -S . -B "build/$config" -G Ninja "${flags[@]}" >/dev/null
ninja -C "build/$config"
