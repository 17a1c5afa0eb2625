"""Display-item building over the real drawings.

Run from the repository root after `make native`:

    PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/display_bench.py [repeats]

Prints, best of `repeats`, the time to walk every sheet of every drawing to
its display items (ownership trees, reference resolution, styles, fonts and
world-space geometry; the inventories are made beforehand and not timed),
per item and per drawing, the slowest drawing, and the reference visits the
largest drawing used against their limit.
The drawings come from PLENWICK_CORPUS (default ../shared/corpus).
"""
import os
import sys
from pathlib import Path

from _timing import ROOT

import _testkit  # noqa: E402


def main():
    corpus = Path(os.environ.get("PLENWICK_CORPUS", ROOT.parent / "shared" / "corpus"))
    if not corpus.is_dir():
        print(f"no corpus at {corpus}; nothing to measure")
        return
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    docs = [p.read_bytes() for p in sorted((corpus / "files").rglob("*.idw")) if p.is_file()]
    f = _testkit.display_bench(docs, repeats)
    print(f"{f['drawings']} drawings with sheets, {f['sheets']} sheets, {f['items']} display items, "
          f"{f['omitted']} omitted records")
    print(f"walk of every sheet      {f['walk_seconds'] * 1e3:8.2f} ms")
    print(f"  per display item       {f['walk_seconds'] / max(f['items'], 1) * 1e9:8.0f} ns")
    print(f"  per drawing            {f['walk_seconds'] / max(f['drawings'], 1) * 1e3:8.3f} ms")
    print(f"  slowest drawing        {f['slowest_drawing_seconds'] * 1e3:8.3f} ms")
    print(f"largest drawing ({f['largest_drawing_bytes']} bytes, {f['largest_drawing_items']} items): "
          f"{f['largest_visits_used']} reference visits of {f['visits_limit']} "
          f"({100.0 * f['largest_visits_used'] / f['visits_limit']:.2f}%)")
    print(f"most visits of any drawing: {f['most_visits_used']} "
          f"({100.0 * f['most_visits_used'] / f['visits_limit']:.2f}%)")


if __name__ == "__main__":
    main()
