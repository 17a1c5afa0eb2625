"""Part writer throughput: parts written per second by encode_analytic_part
for the example specifications and for the largest solid the writer's budget
allows (a regular 127-sided prism: 129 faces + 381 edges = 510 of 512), with
the share of the write taken by each step, each step timed alone (best of
N): reading the specification, parsing the embedded recipe profile,
authoring (the analytic solid, the box, both kernel labellings), records
(display validation, graphics records, registry, every record payload),
streams (document streams, bulk framing, Meta streams, segment registry,
compound file), compression (every Meta and bulk body, zstd level 3) and
the self-read (the read pipeline and the part framing census). The shares
are of the whole write; they need not add up to exactly 100%.

Run:  make native && make install && PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/part_writer_bench.py
"""
import json
import math
import sys

from _timing import ROOT, best

import _testkit  # noqa: E402
from plenwick import _plenwick as m  # noqa: E402

sys.path.insert(0, str(ROOT / "examples"))
import make_examples as mk  # noqa: E402

REPEATS = 5
STEPS = ["specification", "profile parsing", "authoring", "records", "streams", "compression", "self-read"]


def largest_prism():
    sides = 127
    polygon = [(100 * math.cos(2 * math.pi * k / sides), 100 * math.sin(2 * math.pi * k / sides)) for k in range(sides)]
    return mk.prism(polygon, 0.0, 10.0).document(("Prism", "Extrusion1", "Solid1", "Prism 127", "PRISM-127"))


def main() -> None:
    specs = {name: (ROOT / "examples" / name).read_text(encoding="utf-8")
             for name in ("box.json", "cylinder.json", "plate_with_hole.json", "l_bracket.json")}
    specs["prism, 127 sides (largest in budget)"] = json.dumps(largest_prism())
    print(f"{'specification':40} {'bytes':>8} {'parts/s':>8}  " + "  ".join(f"{s:>15}" for s in STEPS))
    for name, text in specs.items():
        seconds = best(REPEATS, lambda: m.encode_analytic_part(text))
        steps = _testkit.part_writer_steps(text, REPEATS)
        shares = "  ".join(f"{100 * steps[s] / steps['total']:14.1f}%" for s in STEPS)
        print(f"{name:40} {steps['bytes']:8d} {1 / seconds:8.1f}  {shares}")


if __name__ == "__main__":
    main()
