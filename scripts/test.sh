#!/usr/bin/env bash
# The test suite: installs what is missing, then builds and runs every test
# in the normal configuration and under AddressSanitizer + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for config in release asan; do
  echo "== $config"
  scripts/build.sh "$config"
  ctest --test-dir "build/$config" --output-on-failure -j"$(nproc)"
done
