#!/usr/bin/env bash
# install-deps.sh [--tests]: installs the Debian packages the build needs, when
# missing; with --tests also what the test command needs beyond it: the
# i386 libraries of the 32-bit configuration, the arm64 libraries, lld and
# qemu of the 64-bit Arm configuration, mingw-w64 for the Windows DLLs and
# wine for loading them.
set -euo pipefail

required=(cmake ninja-build g++ clang libclang-rt-14-dev libffi-dev libgtest-dev libbenchmark-dev
          libstb-dev imagemagick python3-pil netpbm liblcms2-dev libedit-dev libcairo2-dev
          libpixman-1-dev libspng-dev)
optional=()
if [ "${1:-}" = "--tests" ]; then
  required+=(g++-multilib libffi-dev:i386 libgtest-dev:i386 libcairo2-dev:i386 libpixman-1-dev:i386
             liblcms2-dev:i386 libedit-dev:i386 libspng-dev:i386 g++-mingw-w64-x86-64 g++-mingw-w64-i686
             lld qemu-user libc6-dev:arm64 libstdc++-12-dev:arm64 libffi-dev:arm64 libgtest-dev:arm64
             libcairo2-dev:arm64 libpixman-1-dev:arm64 liblcms2-dev:arm64 libedit-dev:arm64 libspng-dev:arm64)
  # Wanted but not essential: without it the Windows check skips loading the DLLs.
  optional+=(wine64)
fi

is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${required[@]}" "${optional[@]}"; do
  is_installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "installing: ${missing[*]}" >&2
# Libraries of other architectures come through multiarch.
for p in "${missing[@]}"; do
  if [[ "$p" == *:* ]]; then
    arch=${p##*:}
    dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
  fi
done
$sudo apt-get update -qq
for p in "${required[@]}"; do
  is_installed "$p" || $sudo apt-get install -y -qq "$p" >/dev/null
done
for p in "${optional[@]}"; do
  is_installed "$p" || $sudo apt-get install -y -qq "$p" >/dev/null || echo "optional package $p not installed" >&2
done
