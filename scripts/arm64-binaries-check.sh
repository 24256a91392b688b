#!/usr/bin/env bash
# arm64-binaries-check.sh: cross-builds every deliverable for macOS on arm64
# (dylibs) and Windows on ARM64 (DLLs) with the pinned Zig toolchain and
# checks each binary: the DLLs export REALPluginMain alone and import only
# system DLLs; the dylibs export REALPluginMain and the binding wrappers and
# link only the system's libraries. The checks are first shown a binary that
# breaks every rule and must refuse it. Compiling the deliverables checks
# the shared record layouts for these ABIs (64-bit pointers; 32-bit long on
# Windows; signed char on both). Nothing here runs the binaries: that needs
# the machines themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/binary-rules.sh

zig=$(scripts/install-zig.sh)

status=0
for system in windows macos; do
  dir=build/$system-arm64
  cmake --no-warn-unused-cli -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/aarch64-$system-zig.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DZIG="$zig" -DRAWBITMAP_WARNINGS_AS_ERRORS=ON >/dev/null
  ninja -C "$dir" >/dev/null
  cxx="$dir/zig-wrappers/zig-c++"

  # A plug-in that breaks the rules, built as the deliverables are.
  bad="$dir/bad"
  mkdir -p "$bad"
  case $system in
    windows)
      "$cxx" -shared -o "$bad/bad_helper.dll" tests/binaries/bad_helper.cpp
      "$cxx" -shared -o "$bad/bad_plugin.dll" tests/binaries/bad_plugin.cpp -L"$bad" -lbad_helper
      check_binaries check_dll "$bad/bad_plugin.dll" "Windows ARM64" describe_dll "$dir"/plugins/*.dll || status=1
      ;;
    macos)
      "$cxx" -shared -o "$bad/libbad_helper.dylib" tests/binaries/bad_helper.cpp
      "$cxx" -shared -o "$bad/libbad_plugin.dylib" tests/binaries/bad_plugin.cpp -L"$bad" -lbad_helper
      check_binaries check_dylib "$bad/libbad_plugin.dylib" "macOS arm64" describe_dylib "$dir"/plugins/*.dylib ||
        status=1
      ;;
  esac
done
exit $status
