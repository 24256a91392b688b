#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

required=(cmake ninja-build g++ clang libclang-rt-14-dev libffi-dev libgtest-dev libbenchmark-dev
          libstb-dev imagemagick python3-pil netpbm liblcms2-dev libedit-dev libcairo2-dev
          libpixman-1-dev)
# Wanted but not essential: 32-bit headers for the 32-bit record layout check.
optional=(g++-multilib)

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
$sudo apt-get update -qq
for p in "${required[@]}"; do
  is_installed "$p" || $sudo apt-get install -y -qq "$p" >/dev/null
done
for p in "${optional[@]}"; do
  is_installed "$p" || $sudo apt-get install -y -qq "$p" >/dev/null || echo "optional package $p not installed" >&2
done
