#!/usr/bin/python3
"""Many files at once: pixeltool's batch convert against a loop of single
conversions and against ImageMagick's mogrify, in one run.

    bench/batch_convert.py [--files N] [--runs K] [--tool build/release/tools/pixeltool]

Makes N mixed files (BMP, TGA, PNG and HDR; 640 x 480 to 1600 x 1200, noise
over gradients), then converts them all to PNG in a fresh folder, K runs of
each way taken in turn, and reports the median wall time of each and the
ratios. The batch uses every processor (-j default); the loop runs one
pixeltool per file, one after another; mogrify does what it does by default.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(command, **options):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **options)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--tool", default="build/release/tools/pixeltool")
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)

    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in")
        os.makedirs(source)
        sizes = ["640x480", "1024x768", "1600x1200", "800x600"]
        formats = ["bmp", "tga", "png", "hdr"]
        seeds = []
        for i, (size, extension) in enumerate((s, e) for s in sizes for e in formats):
            path = os.path.join(source, f"seed{i}.{extension}")
            subprocess.run(["convert", "-size", size, f"gradient:red-blue", "-attenuate", "0.3",
                            "+noise", "Gaussian", path], check=True)
            seeds.append(path)
        for i in range(args.files):
            seed = seeds[i % len(seeds)]
            shutil.copy(seed, os.path.join(source, f"file{i:04d}{os.path.splitext(seed)[1]}"))
        for seed in seeds:
            os.remove(seed)
        inputs = sorted(os.path.join(source, name) for name in os.listdir(source))
        megabytes = sum(os.path.getsize(p) for p in inputs) / 1e6
        print(f"{len(inputs)} files, {megabytes:.0f} MB, to PNG on {os.cpu_count()} processors")

        def fresh(name):
            out = os.path.join(folder, name)
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            return out

        def batch():
            return timed([tool, "convert", *inputs, "--to", "png", "-o", fresh("batch")])

        def loop():
            out = fresh("loop")
            start = time.monotonic()
            for path in inputs:
                stem = os.path.splitext(os.path.basename(path))[0]
                subprocess.run([tool, "convert", path, os.path.join(out, stem + ".png")], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return time.monotonic() - start

        def mogrify():
            return timed(["mogrify", "-path", fresh("mogrify"), "-format", "png", *inputs])

        ways = {"pixeltool batch": batch, "pixeltool loop": loop, "mogrify": mogrify}
        times = {name: [] for name in ways}
        for _ in range(args.runs):
            for name, way in ways.items():
                times[name].append(way())
        medians = {name: statistics.median(values) for name, values in times.items()}
        for name, median in medians.items():
            print(f"  {name:16s} {median:6.2f} s")
        print(f"  batch / loop     {medians['pixeltool batch'] / medians['pixeltool loop']:.2f}")
        print(f"  batch / mogrify  {medians['pixeltool batch'] / medians['mogrify']:.2f}")


if __name__ == "__main__":
    main()
