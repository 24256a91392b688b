#!/usr/bin/env bash
# performance-table.sh: runs the benchmarks of the release build (built
# first when missing) and writes their ratios as a table into the README's
# performance section, between its two table markers. Run it on a quiet
# machine; every ratio compares two things timed in the same run.
#   scripts/performance-table.sh [benchmark filter]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/release/bench/pixel_bench ] || scripts/build.sh release
json=$(mktemp)
trap 'rm -f "$json"' EXIT
build/release/bench/pixel_bench --benchmark_filter="${1:-.}" --benchmark_format=json >"$json"
/usr/bin/env python3 - "$json" README.md <<'PY'
import json, re, sys
runs = json.load(open(sys.argv[1]))
context = runs["context"]
counters = ["x_memcpy", "x_stb", "x_floor", "x_one_thread", "amdahl_8"]
present = [c for c in counters if any(c in b for b in runs["benchmarks"])]
lines = [f"Measured {context['date'][:10]} on {context['num_cpus']} processors "
         f"(every ratio: our time over the other's, in the same run; amdahl_8 the share of the "
         f"one-thread time that 8 cores would leave, by Amdahl's law).", "",
         "| benchmark | ms | " + " | ".join(present) + " |",
         "|---|---:|" + "---:|" * len(present)]
for b in runs["benchmarks"]:
    name = re.sub(r"/iterations:\d+$", "", b["name"]).removeprefix("BM_")
    ms = b.get("ours_ms", b["real_time"] if b.get("time_unit") == "ms" else b["real_time"] / 1e6)
    cells = [f"{b[c]:.2f}" if c in b else "" for c in present]
    lines.append(f"| {name} | {ms:.1f} | " + " | ".join(cells) + " |")
readme = open(sys.argv[2]).read()
begin, end = "<!-- performance table -->", "<!-- end of performance table -->"
if begin not in readme or end not in readme:
    sys.exit("README.md has no performance table markers")
head, rest = readme.split(begin, 1)
_, tail = rest.split(end, 1)
open(sys.argv[2], "w").write(head + begin + "\n" + "\n".join(lines) + "\n" + end + tail)
PY
echo "README.md: performance table written"
