"""inspect_assembly on built assemblies of 1, 32 and 10,000 occurrences (time
per occurrence: the join must stay linear), and over the real documents as a
ratio to inspect() of the same files.

Run after `make install native` (or through `make bench`):

    PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/assembly_bench.py [repeats]

Every figure is measured in this run (best of `repeats`). On the real
documents inspect_assembly classifies each document with the same read
pipeline as inspect() and then reads /UFRxDoc, which no real document carries
in the decoded profile, so the ratio shows the added cost of the stream read,
the digest and the result (goal: near 1).
"""
import sys

from _timing import best
import _testkit
from conftest import corpus_documents

import plenwick._plenwick as m


def built(repeats):
    print("occurrences  inspect_assembly  per occurrence  JSON bytes")
    per_occurrence = {}
    for n in (1, 32, 10_000):
        data = _testkit.build_assembly(occurrences=n)
        text = m.inspect_assembly(data, "built.iam")
        assert text.count('"status":"resolved"') == n
        t = best(repeats, lambda: m.inspect_assembly(data, "built.iam"))
        per_occurrence[n] = t / n
        print(f"{n:11d}  {t * 1e3:13.2f} ms  {t / n * 1e6:11.2f} us  {len(text):10d}")
    # Fixed costs dominate the small documents; the large one shows the slope.
    print(f"per occurrence, 10000 vs 32: {per_occurrence[10_000] / per_occurrence[32]:.3f}x (linear: <= 1)")


def corpus(repeats):
    paths = corpus_documents()
    if not paths:
        print("no corpus; nothing to measure")
        return
    documents = [(p.read_bytes(), p.name) for p in paths]

    def inspect_all():
        for d, name in documents:
            m.inspect(d, name)

    def inspect_assembly_all():
        for d, name in documents:
            m.inspect_assembly(d, name)

    t_inspect = best(repeats, inspect_all)
    t_assembly = best(repeats, inspect_assembly_all)
    print(f"{len(documents)} documents: inspect {t_inspect * 1e3:.1f} ms, inspect_assembly {t_assembly * 1e3:.1f} ms")
    print(f"inspect_assembly / inspect: {t_assembly / t_inspect:.3f}x")


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    built(repeats)
    corpus(repeats)


if __name__ == "__main__":
    main()
