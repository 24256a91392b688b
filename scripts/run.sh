#!/usr/bin/env bash
# The main job: builds the deliverables and the command-line tool, draws the
# demo scene into demo-out/ with every loaded exporter, then shows what it
# wrote. With arguments, runs the tool with them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release >/dev/null
tool=build/release/tools/pixeltool
if [ $# -gt 0 ]; then exec "$tool" "$@"; fi
"$tool" demo demo-out
"$tool" info demo-out/*
