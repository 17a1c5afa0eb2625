#!/usr/bin/env python3
"""Property-set decoding speed: the project's reader against olefile.

Collects every property-set stream of every corpus document (with olefile,
before timing), then times in the same run:
- the project's decoders (_testkit.decode_property_streams): header, both
  sections, every typed value, dictionaries and thumbnail PNG validation;
- olefile's OleFileIO.getproperties on the same streams of the already
  opened files (its stream read, then the first section only);
and prints the ratio. Set PLENWICK_TESTKIT_PATH to the folder holding
_testkit (default build/native/python) and PLENWICK_CORPUS to the corpus
(default ../shared/corpus).
"""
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


def is_property_set_stream(entry) -> bool:
    last = entry[-1]
    return bool(last) and (last.startswith("\x05") or (
        last == "CONTENTS" and len(entry) >= 2 and entry[-2].startswith("\x05")))


def best_of(runs: int, fn) -> tuple[float, object]:
    best, result = float("inf"), None
    for _ in range(runs):
        start = time.perf_counter()
        result = fn()
        best = min(best, time.perf_counter() - start)
    return best, result


def main() -> int:
    paths = corpus_documents()
    if not paths:
        print(f"corpus not found at {corpus_dir()}")
        return 1
    opened, streams = [], []
    for p in paths:
        ole = olefile.OleFileIO(str(p))
        entries = [e for e in ole.listdir(streams=True, storages=False) if is_property_set_stream(e)]
        opened.append((ole, entries))
        streams += [(ole.openstream(e).read(), "/" + "/".join(e)) for e in entries]
    size = sum(len(b) for b, _ in streams)

    project, (sets, properties, thumbnails) = best_of(5, lambda: _testkit.decode_property_streams(streams))
    reference, olefile_properties = best_of(
        3, lambda: sum(len(ole.getproperties(e)) for ole, entries in opened for e in entries))
    for ole, _ in opened:
        ole.close()

    print(f"streams: {len(streams)}, bytes: {size}, sets: {sets}, properties: {properties}, thumbnails: {thumbnails}")
    print(f"project decoders: {project * 1000:.1f} ms ({size / project / 1e6:.0f} MB/s, all sections)")
    print(f"olefile:          {reference * 1000:.1f} ms ({size / reference / 1e6:.0f} MB/s, "
          f"first sections, {olefile_properties} properties)")
    print(f"ratio (olefile / project): {reference / project:.1f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
