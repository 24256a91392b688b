#!/usr/bin/env bash
# lint.sh: the checks of habit that are not tests: formatting against
# .clang-format (sources whose format differs are listed; `lint.sh --fix`
# rewrites them) and spelling (codespell with .codespellrc). Installs the two
# tools when missing. Exit status 1 when anything is found.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v clang-format >/dev/null || missing+=(clang-format)
command -v codespell >/dev/null || missing+=(codespell)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq && $sudo apt-get install -y -qq "${missing[@]}"
fi
status=0
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
else
  for f in "${sources[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then echo "format: $f"; status=1; fi
  done
fi
codespell || status=1
exit $status
