#!/usr/bin/python3
# The browser's benchmark: the frame benchmark's scenes as WebAssembly under node, as ratios to a wasm
# memset of the same buffer and to the native frame (bench_frame on one thread), then the page's
# presentation of the back buffer at 1920x1080 and 3840x2160 in headless Chromium.
#   bench_web.py NATIVE_BUILD WEB_BUILD   (build/test and build/web, built by scripts/bench_web.sh)
import contextlib
import os
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_web  # noqa: E402
import web_browser  # noqa: E402

row = re.compile(r"^(\S+)\s+(\d+x\d+)\s+([\d.]+)x\s+([\d.]+)\s")
wasm_row = re.compile(r"^(\S+)\s+(\d+x\d+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)x")


def native_frames(build):
    """bench_frame's one-thread frames: {(scene, size): milliseconds}."""
    run = subprocess.run([os.path.join(build, "bin", "bench_frame"), r"--benchmark_filter=^[a-z0-9_]+/[0-9x]+$"],
                         capture_output=True, text=True, check=True)
    frames = {}
    for line in run.stdout.splitlines():
        match = row.match(line)
        if match:
            frames[(match.group(1), match.group(2))] = float(match.group(4))
    return frames


def wasm_frames(build):
    """The same scenes as WebAssembly: {(scene, size): (milliseconds, memset milliseconds, ratio)}."""
    run = subprocess.run(["node", "--no-experimental-fetch", os.path.join(build, "bin", "bench_frame_web.js"),
                          os.path.join(build, "site", "klonvara.data")], capture_output=True, text=True, check=True)
    frames = {}
    for line in run.stdout.splitlines():
        match = wasm_row.match(line)
        if match:
            frames[(match.group(1), match.group(2))] = tuple(float(match.group(i)) for i in (3, 4, 5))
    return frames


@contextlib.contextmanager
def site_page(build, width=1280, height=720):
    """A tab of a headless browser on the built site, and the site's address."""
    site = test_web.start_server(os.path.join(build, "site"))
    browser = web_browser.Browser(width, height)
    try:
        yield browser.new_page(), site
    finally:
        browser.close()


def presentation(build, sizes, seconds=4):
    """The page's presentation call at each size: the median and the 99th percentile, in milliseconds."""
    found = {}
    with site_page(build) as (page, site):
        for width, height in sizes:
            page.goto(site + "?dt=0.016666668&size=%dx%d" % (width, height))
            page.wait_for("window.klonvara && klonvara.frames > 30", 30)
            page.pump(seconds)
            times = sorted(t[1] for t in page.evaluate("klonvara.times")[30:])
            found[(width, height)] = (statistics.median(times), times[int(0.99 * (len(times) - 1))], len(times))
    return found


def start_up(build):
    """From the runtime being ready to the title on the canvas, and the longest of the first frames (the
    sounds' decoding runs between them), in milliseconds."""
    with site_page(build, 1920, 1080) as (page, site):
        page.goto(site)
        page.wait_for("window.klonvara && klonvara.frames > 60", 30)
        ready = page.evaluate("klonvara.runtimeReady")
        times = page.evaluate("klonvara.times.slice(0, 60)")
    first = times[0]
    title = first[3] + first[0] + first[1] - ready
    longest = max(t[0] + t[1] + t[2] for t in times)
    return title, longest, [round(t[2], 1) for t in times if t[2] > 5]


def sound_through_stalls(build, stalls=10, stall_ms=30):
    """Frames the worklet played as silence over stalls of the page's thread, and the frames' gaps."""
    with site_page(build) as (page, site):
        page.goto(site)
        page.wait_for("window.klonvara && klonvara.frames > 10", 30)
        page.click(640, 360)
        page.wait_for("klonvara.soundRunning()", 10)
        page.pump(1.0)
        before = page.evaluate("klonvara.soundStarved()")
        for _ in range(stalls):
            page.evaluate("(() => { const end = performance.now() + %d; while (performance.now() < end) {} })()" % stall_ms)
            page.pump(0.3)
        starved = page.evaluate("klonvara.soundStarved()") - before
        starts = page.evaluate("klonvara.times.slice(-100).map((t) => t[3])")
    gaps = sorted(b - a for a, b in zip(starts, starts[1:]))
    return starved, statistics.median(gaps), gaps[-1]


def main():
    native_build, web_build = sys.argv[1], sys.argv[2]
    native = native_frames(native_build)
    wasm = wasm_frames(web_build)
    print("Whole frames as WebAssembly (node, one thread, -msimd128) against a wasm memset of the same buffer"
          "\nand against the native frame (bench_frame, one thread, the widest x86 lanes):")
    print("%-40s %-10s %9s %9s %10s %10s %10s" % ("scene", "size", "wasm ms", "memset", "x memset", "native ms",
                                                 "x native"))
    for (scene, size), (ms, memset_ms, ratio) in wasm.items():
        native_ms = native.get((scene, size), 0)
        print("%-40s %-10s %9.3f %9.3f %9.2fx %10.3f %9.2fx" % (scene, size, ms, memset_ms, ratio, native_ms,
                                                              ms / native_ms if native_ms else 0))
    print("\nThe page's presentation (the back buffer as a WebGL2 texture, headless Chromium, software GL):")
    for (width, height), (median, p99, count) in presentation(web_build, [(1920, 1080), (3840, 2160)]).items():
        print("%dx%d: median %.2f ms, p99 %.2f ms over %d frames" % (width, height, median, p99, count))
    title, longest, job_frames = start_up(web_build)
    print("\nStart-up at 1920x1080: the title on the canvas %.1f ms after the runtime is ready; the longest of"
          " the first 60 frames %.1f ms (the jobs after frames: %s ms)" % (title, longest, job_frames))
    starved, median_gap, longest_gap = sound_through_stalls(web_build)
    print("\nSound through ten 30 ms stalls of the page's thread: %d frames played as silence (frames %.1f ms"
          " apart, at most %.1f ms)" % (starved, median_gap, longest_gap))


if __name__ == "__main__":
    main()
