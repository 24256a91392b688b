#!/usr/bin/env bash
# windows-check.sh: cross-builds every deliverable as a Windows DLL (64-bit
# and 32-bit, mingw-w64) and checks that each exports exactly REALPluginMain
# and imports only system DLLs (scripts/binary-rules.sh). The checker is
# first shown a DLL that breaks both rules and must refuse it. Where wine can
# run, a small Windows program loads each 64-bit DLL and calls its entry
# with a resolver that answers null.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/binary-rules.sh

status=0
for target in x86_64 i686; do
  case $target in
    x86_64) dir=build/win64 ;;
    i686) dir=build/win32 ;;
  esac
  cmake --no-warn-unused-cli -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$target.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DRAWBITMAP_WARNINGS_AS_ERRORS=ON >/dev/null
  ninja -C "$dir" >/dev/null

  # The checker refuses a DLL with a second export and a DLL-linked C++ runtime.
  $target-w64-mingw32-g++-posix -shared -o "$dir/bad_helper.dll" tests/binaries/bad_helper.cpp
  $target-w64-mingw32-g++-posix -shared -o "$dir/bad_plugin.dll" tests/binaries/bad_plugin.cpp "$dir/bad_helper.dll"
  check_binaries check_dll "$dir/bad_plugin.dll" "$target" describe_dll "$dir"/plugins/*.dll || status=1
done

# Loading and entering each 64-bit DLL, where wine can start.
wine=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null 2>&1; then wine=$(command -v "$candidate"); break; fi
done
export WINEDEBUG=-all WINEPREFIX="$PWD/build/wineprefix"
if [ -n "$wine" ] && timeout 300 "$wine" cmd /c exit >/dev/null 2>&1; then
  x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -o build/win64/load_smoke.exe tests/binaries/load_smoke.cpp
  if ! (cd build/win64/plugins && timeout 300 "$wine" ../load_smoke.exe *.dll); then
    echo "windows-check: a DLL did not load or did not stop cleanly under wine" >&2
    status=1
  fi
else
  echo "windows-check: wine cannot start here; the loading smoke test is skipped (the export check ran)"
fi
exit $status
