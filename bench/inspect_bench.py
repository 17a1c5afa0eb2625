"""inspect() over the real documents, against the work no read can avoid.

Run after `make install native` (or through `make bench`):

    PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/inspect_bench.py [repeats]

Prints, measured in one run (best of `repeats`), the time of inspect() over
every corpus document as a ratio to the unavoidable work of a read: reading
each input once, its SHA-256, and inflating every segment body (goal: at
most 1.5x).
"""
import hashlib
import sys

from _timing import best
import _testkit
from conftest import corpus_documents

import plenwick._plenwick as m


def main():
    paths = corpus_documents()
    if not paths:
        print("no corpus; nothing to measure")
        return
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    documents = [p.read_bytes() for p in paths]
    bodies = [_testkit.segment_bodies(d) for d in documents]

    def read_inputs():
        for p in paths:
            p.read_bytes()

    def digests():
        for d in documents:
            hashlib.sha256(d).digest()

    def inflation():
        for b in bodies:
            _testkit.inflate_bodies(b)

    def inspect_all():
        for p, d in zip(paths, documents):
            m.inspect(d, p.name)

    t_read, t_sha, t_inflate = best(repeats, read_inputs), best(repeats, digests), best(repeats, inflation)
    t_inspect = best(repeats, inspect_all)
    unavoidable = t_read + t_sha + t_inflate
    total = sum(len(d) for d in documents) / (1 << 20)
    print(f"{len(documents)} documents, {total:.1f} MiB, {sum(map(len, bodies))} segment bodies")
    print(f"read inputs    {t_read * 1e3:8.1f} ms")
    print(f"SHA-256        {t_sha * 1e3:8.1f} ms")
    print(f"inflate bodies {t_inflate * 1e3:8.1f} ms")
    print(f"inspect        {t_inspect * 1e3:8.1f} ms")
    print(f"inspect / unavoidable work: {t_inspect / unavoidable:.3f}x  (goal <= 1.5)")


if __name__ == "__main__":
    main()
