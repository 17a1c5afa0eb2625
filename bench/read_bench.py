"""read() over the real parts, against inspect() of the same parts.

Run after `make install native` (or through `make bench`):

    PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/read_bench.py [repeats]

Prints, measured in one run (best of `repeats`), the time of read() over
every corpus part as a ratio to inspect() without candidates, and the
candidate scan alone (inspect with candidates) as a ratio to inspect. The
difference is the kernel carrier scan, the SAB decoding of every stored
kernel, and for the parts with a model its extraction, analysis and
conversion into model objects.
"""
import json
import sys

from _timing import best
from conftest import corpus_documents

import plenwick._plenwick as m


def main():
    paths = [p for p in corpus_documents() if p.suffix.lower() == ".ipt"]
    if not paths:
        print("no corpus; nothing to measure")
        return
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    parts = [(p.name, p.read_bytes()) for p in paths]

    def inspect_all():
        for name, data in parts:
            m.inspect(data, name)

    def scan_all():
        for name, data in parts:
            m.inspect(data, name, include_candidates=True)

    def read_all():
        for name, data in parts:
            m.read(data, name)

    models = sum(1 for name, data in parts if m.read(data, name)[1] is not None)
    kernels = sum(len(json.loads(m.inspect(d, n, include_candidates=True))["geometry"]["candidates"])
                  for n, d in parts)
    t_inspect, t_scan, t_read = best(repeats, inspect_all), best(repeats, scan_all), best(repeats, read_all)
    total = sum(len(d) for _, d in parts) / (1 << 20)
    print(f"{len(parts)} parts, {total:.1f} MiB, {kernels} kernel candidates, {models} models")
    print(f"inspect                  {t_inspect * 1e3:8.1f} ms")
    print(f"inspect with candidates  {t_scan * 1e3:8.1f} ms")
    print(f"read                     {t_read * 1e3:8.1f} ms")
    print(f"inspect with candidates / inspect: {t_scan / t_inspect:.3f}x")
    print(f"read / inspect: {t_read / t_inspect:.3f}x")


if __name__ == "__main__":
    main()
