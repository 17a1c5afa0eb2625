"""What the benchmark scripts share: the import paths of an installed build
and the best-of-N timer. Not a benchmark itself (run.py skips it)."""
import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, os.environ.get("PLENWICK_TESTKIT_PATH", str(ROOT / "build" / "native" / "python")))
sys.path.insert(0, str(ROOT / "tests" / "python"))


def best(repeats, fn):
    """The fastest of `repeats` runs of fn(), in seconds."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


# Start of a probe run in a fresh interpreter: the peak resident memory is
# read from VmHWM, which a new program starts afresh (ru_maxrss would carry
# the parent's peak across fork and exec). argv[1] is the import path of the
# test kit and the installed build, argv[2:] the probe's own arguments.
PEAK_PRELUDE = r"""
import sys
sys.path.insert(0, sys.argv[1])
def peak():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
"""


def probe_numbers(body, *args):
    """Runs PEAK_PRELUDE + body in a fresh interpreter; the integers it prints."""
    import subprocess

    testkit_path = os.environ.get("PLENWICK_TESTKIT_PATH", str(ROOT / "build" / "native" / "python"))
    out = subprocess.run([sys.executable, "-c", PEAK_PRELUDE + body, testkit_path, *map(str, args)],
                         check=True, capture_output=True, text=True).stdout
    return [int(x) for x in out.split()]


def report_peak_ratio(probe, paths, what):
    """Runs `probe` on each path in a fresh interpreter (it prints the peak
    memory added and a size) and prints the peak over the summed sizes, and
    the largest ratio of one file. Files under 1 MiB are left out of the
    largest ratio: the interpreter's own growth is of that order."""
    total_peak = total_size = 0
    largest = (0.0, None, 0, 0)
    for path in paths:
        peak, size = probe_numbers(probe, path)
        total_peak += peak
        total_size += size
        if size >= (1 << 20) and peak / size > largest[0]:
            largest = (peak / size, path.name, peak, size)
    print(f"(b) peak memory added    {total_peak / (1 << 20):8.1f} MiB over {total_size / (1 << 20):.1f} MiB "
          f"{what}: {total_peak / max(total_size, 1):.2f}x")
    if largest[1]:
        print(f"(b) largest ratio        {largest[0]:.2f}x ({largest[1]}: {largest[2] / (1 << 20):.1f} MiB peak, "
              f"{largest[3] / (1 << 20):.1f} MiB {what})")
