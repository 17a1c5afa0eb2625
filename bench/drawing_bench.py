"""Drawing inventory throughput and memory over the real drawings.

Run from the repository root after `make native`:

    PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/drawing_bench.py [repeats]

Prints, measured in one run (best of `repeats`):
  (a) the drawing inventory of every drawing (document read, framing, record
      split and field decoding) against inflating the same framed bulk
      bodies alone, and against inflating the bulk and Meta bodies; also
      without the document read it starts with (classification, property
      sets, thumbnail), which is not segment work;
  (b) the peak resident memory that one inventory adds, measured per drawing
      in a fresh interpreter, against the bytes it inflates.
The drawings come from PLENWICK_CORPUS (default ../shared/corpus).
"""
import os
import sys
from pathlib import Path

from _timing import ROOT, report_peak_ratio

import _testkit  # noqa: E402

PEAK_PROBE = r"""
import _testkit
data = open(sys.argv[2], "rb").read()
before = peak()
status, framed, decoded, inflated = _testkit.drawing_inventory_summary(data)
print(peak() - before, inflated)
"""


def drawings(corpus):
    return sorted(p for p in (corpus / "files").rglob("*.idw") if p.is_file())


def main():
    corpus = Path(os.environ.get("PLENWICK_CORPUS", ROOT.parent / "shared" / "corpus"))
    if not corpus.is_dir():
        print(f"no corpus at {corpus}; nothing to measure")
        return
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    paths = drawings(corpus)
    docs = [p.read_bytes() for p in paths]
    f = _testkit.drawing_bench(docs, repeats)
    bulk_mib = f["bulk_inflated_bytes"] / (1 << 20)
    meta_mib = f["meta_inflated_bytes"] / (1 << 20)
    print(f"{f['drawings']} drawings, {f['framed_segments']} framed segments, {f['records']} records, "
          f"{f['decoded_records']} decoded; bulk {bulk_mib:.1f} MiB, Meta {meta_mib:.1f} MiB inflated")
    print(f"inventory                {f['inventory_seconds'] * 1e3:8.1f} ms")
    print(f"  of which document read {f['document_read_seconds'] * 1e3:8.1f} ms (classification, properties, thumbnail)")
    print(f"inflate bulk bodies      {f['bulk_inflate_seconds'] * 1e3:8.1f} ms")
    print(f"inflate bulk+Meta bodies {f['all_inflate_seconds'] * 1e3:8.1f} ms")
    print(f"(a) inventory / bulk inflation       {f['inventory_seconds'] / f['bulk_inflate_seconds']:.2f}x")
    print(f"(a) inventory / bulk+Meta inflation  {f['inventory_seconds'] / f['all_inflate_seconds']:.2f}x")
    segment_work = f['inventory_seconds'] - f['document_read_seconds']
    print(f"(a) inventory less the document read / bulk+Meta inflation  {segment_work / f['all_inflate_seconds']:.2f}x")

    report_peak_ratio(PEAK_PROBE, paths, "inflated")


if __name__ == "__main__":
    main()
