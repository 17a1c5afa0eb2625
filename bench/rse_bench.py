"""Segment-database throughput over the real documents.

Run from the repository root after `make native`:

    PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/rse_bench.py [repeats]

Prints, measured in one run (best of `repeats`):
  (a) decompress_stream over every Meta and bulk body against the codecs'
      one-shot calls on the same bytes (goal: at most 1.2x);
  (b) decoding every registry, Meta and bulk stream against inflating the
      same bodies alone (goal: at most 1.3x).
The documents come from PLENWICK_CORPUS (default ../shared/corpus); their
streams are read with olefile so that the figures time the segment database
alone.
"""
import os
import sys
from pathlib import Path

import olefile

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, os.environ.get("PLENWICK_TESTKIT_PATH", str(ROOT / "build" / "native" / "python")))
import _testkit  # noqa: E402


def documents(corpus):
    for path in sorted((corpus / "files").rglob("*")):
        if not path.is_file() or not olefile.isOleFile(str(path)):
            continue
        with olefile.OleFileIO(str(path)) as ole:
            yield {"/" + "/".join(s): ole.openstream(s).read() for s in ole.listdir()}


def main():
    corpus = Path(os.environ.get("PLENWICK_CORPUS", ROOT.parent / "shared" / "corpus"))
    if not corpus.is_dir():
        print(f"no corpus at {corpus}; nothing to measure")
        return
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    docs = list(documents(corpus))
    f = _testkit.rse_bench(docs, repeats)
    mib = f["inflated_bytes"] / (1 << 20)
    print(f"{len(docs)} documents, {f['bodies']} bodies, {f['compressed_bytes'] / (1 << 20):.1f} MiB -> {mib:.1f} MiB")
    print(f"decompress_stream        {f['stream_inflate_seconds'] * 1e3:8.1f} ms  {mib / f['stream_inflate_seconds']:7.0f} MiB/s")
    print(f"one-shot zlib/zstd       {f['oneshot_inflate_seconds'] * 1e3:8.1f} ms  {mib / f['oneshot_inflate_seconds']:7.0f} MiB/s")
    print(f"(a) inflate ratio        {f['stream_inflate_seconds'] / f['oneshot_inflate_seconds']:.3f}x  (goal <= 1.2)")
    print(f"full decode              {f['decode_seconds'] * 1e3:8.1f} ms")
    print(f"(b) decode/inflate ratio {f['decode_seconds'] / f['stream_inflate_seconds']:.3f}x  (goal <= 1.3)")


if __name__ == "__main__":
    main()
