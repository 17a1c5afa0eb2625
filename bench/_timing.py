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
