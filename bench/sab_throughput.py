"""SAB read throughput on large synthetic models.

Builds models of square faces (the record mix of a stored part: topology,
points, lines, planes and name attributes) with the test kit, reads each one
several times, and prints the best read throughput in MB/s next to SHA-256
throughput over the same bytes, measured in the same run, as a ratio that
travels between machines.

Run:  make native && PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/sab_throughput.py
"""

import hashlib
import os
import sys
import time

sys.path.insert(0, os.environ.get("PLENWICK_TESTKIT_PATH", os.path.join(os.path.dirname(__file__), "..", "build", "native", "python")))
import _testkit  # noqa: E402

SIZES_MB = (4, 32)
REPEATS = 5


def sha256_seconds(data: bytes) -> float:
    best = None
    for _ in range(REPEATS):
        start = time.perf_counter()
        hashlib.sha256(data).digest()
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    return best


def main() -> None:
    for width in (4, 8):
        for size_mb in SIZES_MB:
            data = _testkit.sab_synthetic(size_mb << 20, width)
            entities, typed, _ = _testkit.sab_read_summary(data, "bench")
            read = _testkit.sab_read_seconds(data, REPEATS)
            digest = sha256_seconds(data)
            mb = len(data) / 1e6
            print(
                f"sab read, {width}-byte integers, {mb:6.1f} MB, {entities} entities ({typed} typed): "
                f"{mb / read:7.1f} MB/s; sha256 {mb / digest:7.1f} MB/s; ratio {digest / read:5.3f}"
            )


if __name__ == "__main__":
    main()
