#!/usr/bin/env bash
# The test suite: installs what is missing, then builds and runs every test
# in the normal configuration, under AddressSanitizer + UBSan, under
# ThreadSanitizer (the task runtime's worker threads), as a 32-bit build,
# with clang, and for 64-bit Arm under qemu; checks the Windows DLLs and the
# macOS and Windows ARM64 binaries; then fuzzes each importer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
for config in release asan tsan i386 clang arm64; do
  echo "== $config"
  start=$SECONDS
  scripts/build.sh "$config"
  ctest --test-dir "build/$config" --output-on-failure -j"$(nproc)"
  echo "-- $config took $((SECONDS - start)) s"
done

echo "== windows"
scripts/windows-check.sh

echo "== macOS and Windows on arm64"
scripts/arm64-binaries-check.sh

echo "== fuzz"
scripts/fuzz.sh 60
