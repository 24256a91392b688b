#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the fuzz targets with clang, AddressSanitizer and
# UBSan, makes a seed corpus of BMP files, and fuzzes the BMP importer for a
# bounded time (default 60 seconds). Fails on any crash, leak or report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address -DRAWBITMAP_FUZZ=ON \
  -DRAWBITMAP_BUILD_BENCHMARKS=OFF >/dev/null
ninja -C build/fuzz bmp_import_fuzzer >/dev/null
corpus=build/fuzz/corpus
mkdir -p "$corpus"
for seed in "BMP3:24" "-colors 16 -type Palette BMP3:pal" "-colors 16 -type Palette -compress RLE BMP3:rle" \
            "-define bmp:subtype=RGB565 BMP:565" "-alpha set BMP:argb" "BMP2:os2" "-monochrome BMP3:mono"; do
  options=${seed%:*}
  name=${seed##*:}
  format=${options##* }
  options=${options% *}
  [ "$options" = "$format" ] && options=""
  # shellcheck disable=SC2086
  convert -size 9x5 gradient:red-blue $options "$format:$corpus/$name.bmp" 2>/dev/null || true
done
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
build/fuzz/tests/bmp_import_fuzzer -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=65536 "$corpus" 2>&1 | tail -5
