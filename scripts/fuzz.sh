#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the fuzz targets with clang, AddressSanitizer and
# UBSan, makes seed corpora of BMP, TGA and HDR files, and fuzzes each importer
# for a bounded time (default 60 seconds each). Fails on any crash, leak or
# report. Everything libFuzzer writes stays under build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
# Optimised (-O1) with assertions kept: several times the inputs of a Debug
# build in the same time.
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DSANITIZE=address -DRAWBITMAP_FUZZ=ON -DRAWBITMAP_WARNINGS_AS_ERRORS=ON \
  -DRAWBITMAP_BUILD_BENCHMARKS=OFF >/dev/null
ninja -C build/fuzz bmp_import_fuzzer tga_import_fuzzer hdr_import_fuzzer >/dev/null

bmp=build/fuzz/corpus-bmp
mkdir -p "$bmp"
for seed in "BMP3:24" "-colors 16 -type Palette BMP3:pal" "-colors 16 -type Palette -compress RLE BMP3:rle" \
            "-define bmp:subtype=RGB565 BMP:565" "-alpha set BMP:argb" "BMP2:os2" "-monochrome BMP3:mono"; do
  options=${seed%:*}
  name=${seed##*:}
  format=${options##* }
  options=${options% *}
  [ "$options" = "$format" ] && options=""
  # shellcheck disable=SC2086
  convert -size 9x5 gradient:red-blue $options "$format:$bmp/$name.bmp" 2>/dev/null || true
done

tga=build/fuzz/corpus-tga
mkdir -p "$tga"
for seed in "-compress None:raw" "-compress RLE:rle" "-alpha set -compress RLE:alpha" "-type Grayscale:gray" \
            "-colors 16 -type Palette:palette" "-colors 16 -type Palette -compress RLE:palette-rle"; do
  # shellcheck disable=SC2086
  convert -size 9x5 gradient:red-blue ${seed%:*} "TGA:$tga/${seed##*:}.tga" 2>/dev/null || true
done

hdr=build/fuzz/corpus-hdr
mkdir -p "$hdr"
convert -size 9x5 gradient:red-blue "HDR:$hdr/rle.hdr" 2>/dev/null || true
convert -size 40x3 gradient:red-blue "HDR:$hdr/wide.hdr" 2>/dev/null || true
printf '#?RADIANCE\nGAMMA=2.2\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n%s' "abcdefghijklmnopqrstuvwx" > "$hdr/flat.hdr"
printf '#?RADIANCE\nCOMMAND=%0300d\nFORMAT=32-bit_rle_rgbe\n\n+X 2 -Y 2\n%s' 0 "abcdefghijklmnop" > "$hdr/long.hdr"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
for format in bmp tga hdr; do
  echo "-- $format importer"
  mkdir -p "build/fuzz/artifacts-$format"
  "build/fuzz/tests/${format}_import_fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=65536 \
    -artifact_prefix="build/fuzz/artifacts-$format/" "build/fuzz/corpus-$format" 2>&1 | tail -3
  test "${PIPESTATUS[0]}" -eq 0
done
