#!/usr/bin/python3
"""Times the benchmark peers on the files the decode benchmarks write.

Usage: bench-peers.py FOLDER [ROUNDS]

FOLDER holds the files velmora_bench_io writes with VELMORA_BENCH_FILES set
(bench.jpg, bench.png, bench.tiff, bench.webp, bench10k.jpg) and the one
velmora_bench_canvas writes (open10k.jpg). Prints, for each file and peer,
the best and median wall time of ROUNDS decodes (default 5) and the load
average beside it. Peers: Pillow (decode, then convert to RGBA),
OpenCV's imread and djpeg; each is skipped when it is not installed.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time


def timed(work, rounds):
    work()  # warm the caches and the allocator
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        work()
        times.append((time.perf_counter() - start) * 1000)
    return min(times), statistics.median(times)


def load():
    return "load %.2f %.2f %.2f" % os.getloadavg()


def main():
    folder = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    files = ["bench.jpg", "bench.png", "bench.tiff", "bench.webp", "bench10k.jpg", "open10k.jpg"]
    peers = []
    try:
        from PIL import Image

        Image.MAX_IMAGE_PIXELS = None

        def pillow(path):
            with Image.open(path) as image:
                image.convert("RGBA").load()

        peers.append(("Pillow->RGBA", pillow))
    except ImportError:
        print("Pillow not installed: skipped")
    try:
        import cv2

        def opencv(path):
            cv2.imread(path, cv2.IMREAD_UNCHANGED)

        peers.append(("cv2.imread", opencv))
    except ImportError:
        print("OpenCV for Python not installed: skipped")
    djpeg = shutil.which("djpeg")
    for name in files:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            continue
        for peer, decode in peers:
            best, median = timed(lambda: decode(path), rounds)
            print("%-14s %-14s best %8.1f ms  median %8.1f ms  (%s)" % (name, peer, best, median, load()))
        if djpeg and name.endswith(".jpg"):
            def run():
                subprocess.run([djpeg, "-dct", "int", "-outfile", os.devnull, path], check=True)
            best, median = timed(run, rounds)
            print("%-14s %-14s best %8.1f ms  median %8.1f ms  (%s)" % (name, "djpeg", best, median, load()))


main()
