"""read_drawing over the real drawings: time against inspect, memory against output.

Run from the repository root after `make native`:

    PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/read_drawing_bench.py [repeats]

Prints, measured in one run:
  (a) read_drawing of every drawing against inspect of the same files (best
      of `repeats` over the whole set), as a ratio, and the drawing with the
      largest per-file ratio; also the share of the drawing inventory, which
      inflates and decodes every segment where inspect only lists them;
  (b) the peak resident memory that one read_drawing adds, measured per
      drawing in a fresh interpreter, against the size of its result text.
The drawings come from PLENWICK_CORPUS (default ../shared/corpus).
"""
import os
import sys
from pathlib import Path

from _timing import ROOT, best, report_peak_ratio

import _testkit  # noqa: E402
import plenwick._plenwick as m  # noqa: E402

PEAK_PROBE = r"""
import plenwick._plenwick as m
data = open(sys.argv[2], "rb").read()
before = peak()
text = m.read_drawing(data, "bench")
print(peak() - before, len(text.encode("utf-8")))
"""


def main():
    corpus = Path(os.environ.get("PLENWICK_CORPUS", ROOT.parent / "shared" / "corpus"))
    if not corpus.is_dir():
        print(f"no corpus at {corpus}; nothing to measure")
        return
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    paths = sorted(p for p in (corpus / "files").rglob("*.idw") if p.is_file())
    docs = [(p, p.read_bytes()) for p in paths]

    def read_all():
        for p, d in docs:
            m.read_drawing(d, p.name)

    def inspect_all():
        for p, d in docs:
            m.inspect(d, p.name)

    def inventory_all():
        for _, d in docs:
            _testkit.drawing_inventory_summary(d)

    read_s = best(repeats, read_all)
    inspect_s = best(repeats, inspect_all)
    inventory_s = best(repeats, inventory_all)
    total_in = sum(len(d) for _, d in docs)
    print(f"{len(docs)} drawings, {total_in / (1 << 20):.1f} MiB")
    print(f"read_drawing             {read_s * 1e3:8.1f} ms")
    print(f"  of which the inventory {inventory_s * 1e3:8.1f} ms (framing and decoding every segment)")
    print(f"inspect                  {inspect_s * 1e3:8.1f} ms")
    print(f"(a) read_drawing / inspect  {read_s / inspect_s:.2f}x")
    worst = max(((best(repeats, lambda d=d, p=p: m.read_drawing(d, p.name)) /
                  best(repeats, lambda d=d, p=p: m.inspect(d, p.name)), p.name) for p, d in docs))
    print(f"(a) largest per-drawing ratio  {worst[0]:.2f}x ({worst[1]})")

    report_peak_ratio(PEAK_PROBE, [path for path, _ in docs], "of result text")


if __name__ == "__main__":
    main()
