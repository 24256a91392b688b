#!/usr/bin/python3
"""PNG decode and encode through pixeltool against Pillow, in one run.

    bench/png_files.py [--size N] [--runs K] [--tool build/release/tools/pixeltool]

Makes an N x N RGB PNG (a gradient with noise, so that it compresses like a
photograph rather than a flat colour), then times each job as a whole
process, K runs taken in turn with its peer, and reports the median wall
time, the largest peak memory (resident set) and the ratio pixeltool /
Pillow. The jobs: PNG to PNG (decode and encode) and PNG to BMP (decode and
an uncompressed write), each against Pillow's open + save of the same files.
The decoded bitmap's size is printed beside the peaks for scale.
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time



def run(command):
    """Wall seconds and peak resident kilobytes of one process."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}: {child.stderr.read().decode()}")
    return wall, usage.ru_maxrss


def make_image(path, size):
    from PIL import Image
    random.seed(1)
    gradient = Image.linear_gradient("L").resize((size, size))
    noise = Image.effect_noise((size, size), 24)
    red = Image.blend(gradient, noise, 0.3)
    green = Image.blend(gradient.rotate(90), noise, 0.2)
    blue = Image.blend(gradient.transpose(Image.Transpose.FLIP_TOP_BOTTOM), noise, 0.4)
    Image.merge("RGB", (red, green, blue)).save(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=4000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--tool", default="build/release/tools/pixeltool")
    parser.add_argument("--make", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.make:
        make_image(args.make, args.size)
        return

    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in.png")
        # Made in a child: a forked child starts with its parent's resident
        # pages, which would count in every peak measured after.
        subprocess.run([sys.executable, __file__, "--make", source, "--size", str(args.size)], check=True)
        bitmap_mb = args.size * args.size * 3 / 1e6
        print(f"{args.size} x {args.size} RGB PNG, {os.path.getsize(source) / 1e6:.1f} MB; "
              f"the decoded bitmap is {bitmap_mb:.0f} MB")
        pillow = "from PIL import Image; import sys; Image.MAX_IMAGE_PIXELS = None; " \
                 "Image.open(sys.argv[1]).save(sys.argv[2])"
        for extension in ("png", "bmp"):
            ours = [args.tool, "convert", source, os.path.join(folder, "ours." + extension),
                    "--max-pixels", str(args.size * args.size)]
            theirs = [sys.executable, "-c", pillow, source, os.path.join(folder, "pillow." + extension)]
            results = {"pixeltool": [], "Pillow": []}
            for _ in range(args.runs):
                results["pixeltool"].append(run(ours))
                results["Pillow"].append(run(theirs))
            print(f"PNG -> {extension.upper()}")
            medians = {}
            for name, runs in results.items():
                medians[name] = statistics.median(wall for wall, _ in runs)
                peak = max(rss for _, rss in runs) / 1024
                print(f"  {name:10s} {medians[name]:6.2f} s   peak {peak:6.0f} MB "
                      f"({peak / bitmap_mb * 1.048576:.2f} x the bitmap)")
            print(f"  ratio      {medians['pixeltool'] / medians['Pillow']:.2f} x Pillow's time")


if __name__ == "__main__":
    main()
