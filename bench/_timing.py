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
