#!/usr/bin/env bash
# windows-check.sh: cross-builds every deliverable as a Windows DLL (64-bit
# and 32-bit, mingw-w64) and checks that each exports exactly REALPluginMain
# and imports only system DLLs. The checker is first shown a DLL that breaks
# both rules and must refuse it. Where wine can run, a small Windows program
# loads each 64-bit DLL and calls its entry with a resolver that answers null.
set -euo pipefail
cd "$(dirname "$0")/.."

# DLLs every Windows machine has.
system_dll='^(kernel32|msvcrt|ucrtbase|user32|advapi32|api-ms-win-crt-[a-z0-9-]+)\.dll$'

# check_dll OBJDUMP DLL: prints what is wrong with it; status 1 when anything is.
check_dll() {
  local objdump=$1 dll=$2 problems=0
  local exports imports
  exports=$("$objdump" -p "$dll" | awk '/^\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF} t&&/^$/{t=0}')
  if [ "$exports" != "REALPluginMain" ]; then
    echo "  $dll exports: $(echo $exports)" >&2
    problems=1
  fi
  imports=$("$objdump" -p "$dll" | awk '/DLL Name:/{print $3}')
  for import in $imports; do
    if ! echo "$import" | tr 'A-Z' 'a-z' | grep -Eq "$system_dll"; then
      echo "  $dll needs $import, which a user's machine does not have" >&2
      problems=1
    fi
  done
  return $problems
}

status=0
for target in x86_64 i686; do
  case $target in
    x86_64) dir=build/win64 ;;
    i686) dir=build/win32 ;;
  esac
  objdump=$target-w64-mingw32-objdump
  cmake --no-warn-unused-cli -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$target.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DRAWBITMAP_WARNINGS_AS_ERRORS=ON >/dev/null
  ninja -C "$dir" >/dev/null

  # The checker refuses a DLL with a second export and a DLL-linked C++ runtime.
  $target-w64-mingw32-g++-posix -shared -o "$dir/bad_plugin.dll" tests/windows/bad_plugin.cpp
  if check_dll "$objdump" "$dir/bad_plugin.dll" 2>/dev/null; then
    echo "windows-check: the export check accepted a DLL that breaks its rules" >&2
    exit 1
  fi

  for dll in "$dir"/plugins/*.dll; do
    if check_dll "$objdump" "$dll"; then
      echo "$target $(basename "$dll"): exports REALPluginMain only, imports $($objdump -p "$dll" | awk '/DLL Name:/{printf "%s ", $3}')"
    else
      status=1
    fi
  done
done

# Loading and entering each 64-bit DLL, where wine can start.
wine=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null 2>&1; then wine=$(command -v "$candidate"); break; fi
done
export WINEDEBUG=-all WINEPREFIX="$PWD/build/wineprefix"
if [ -n "$wine" ] && timeout 300 "$wine" cmd /c exit >/dev/null 2>&1; then
  x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -o build/win64/load_smoke.exe tests/windows/load_smoke.cpp
  if ! (cd build/win64/plugins && timeout 300 "$wine" ../load_smoke.exe *.dll); then
    echo "windows-check: a DLL did not load or did not stop cleanly under wine" >&2
    status=1
  fi
else
  echo "windows-check: wine cannot start here; the loading smoke test is skipped (the export check ran)"
fi
exit $status
