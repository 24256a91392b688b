#!/usr/bin/env bash
# The main job: builds the deliverables and the command-line tool, then runs
# the tool on its bundled default. Extra arguments go to the tool instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release >/dev/null
if [ $# -eq 0 ]; then set -- formats; fi
exec build/release/tools/pixeltool "$@"
