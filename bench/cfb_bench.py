#!/usr/bin/env python3
"""Compound-file reading speed: the project's reader against olefile.

Over every corpus document (read into memory first), times opening the file
and reading every stream whole, once with the project's reader
(_testkit.cfb_read_all) and once with olefile, in the same run, and prints
the ratio. Set PLENWICK_TESTKIT_PATH to the folder holding _testkit (default
build/native/python) and PLENWICK_CORPUS to the corpus (default
../shared/corpus).
"""
import io
import os
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, os.environ.get("PLENWICK_TESTKIT_PATH", str(REPO / "build" / "native" / "python")))
sys.path.insert(0, str(REPO / "tests" / "python"))

import olefile  # noqa: E402
import _testkit  # noqa: E402
from conftest import corpus_dir, corpus_documents  # noqa: E402


def olefile_read_all(data: bytes) -> int:
    ole = olefile.OleFileIO(io.BytesIO(data))
    total = 0
    for names in ole.listdir(streams=True, storages=False):
        total += len(ole.openstream(names).read())
    ole.close()
    return total


def best_of(runs: int, fn, documents) -> tuple[float, int]:
    best = float("inf")
    total = 0
    for _ in range(runs):
        start = time.perf_counter()
        total = sum(fn(d) for d in documents)
        best = min(best, time.perf_counter() - start)
    return best, total


def main() -> int:
    documents = [p.read_bytes() for p in corpus_documents()]
    if not documents:
        print(f"corpus not found at {corpus_dir()}")
        return 1
    size = sum(len(d) for d in documents)
    project, project_bytes = best_of(5, _testkit.cfb_read_all, documents)
    reference, reference_bytes = best_of(3, olefile_read_all, documents)
    if project_bytes != reference_bytes:
        print(f"stream bytes differ: project {project_bytes}, olefile {reference_bytes}")
        return 1
    print(f"documents: {len(documents)}, file bytes: {size}, stream bytes: {project_bytes}")
    print(f"project reader: {project * 1000:.1f} ms ({size / project / 1e6:.0f} MB/s)")
    print(f"olefile:        {reference * 1000:.1f} ms ({size / reference / 1e6:.0f} MB/s)")
    print(f"ratio (olefile / project): {reference / project:.1f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
