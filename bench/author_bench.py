"""SAB write throughput beside read throughput on the same authored solids,
and authoring time of the largest solids the budgets allow.

Solids: the authored box (86 entities); a regular 127-sided prism, the
largest prism within the part writer's solid budget (faces + edges <= 512);
a regular 1365-sided prism, the largest within the analytic author's own
budgets (4096 faces, 4096 edges, 8192 loop entries). Each is authored,
written and read several times; the best time of each step is printed, with
write and read in MB/s of the same bytes and their ratio, which travels
between machines.

Run:  make native && PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/author_bench.py
"""
from _timing import best  # noqa: F401  (sets the test kit's import path)

import _testkit  # noqa: E402

REPEATS = 7


def report(label, timing):
    entities, size, author, write, read = timing
    mb = size / 1e6
    print(
        f"{label}: {entities} entities, {size} SAB bytes; author {author * 1e3:8.3f} ms; "
        f"write {mb / write:7.1f} MB/s; read {mb / read:7.1f} MB/s; write/read speed {read / write:5.2f}"
    )


def main() -> None:
    report("box", _testkit.authored_box_timing(REPEATS))
    report("prism, 127 sides (part writer's budget)", _testkit.authored_prism_timing(127, REPEATS))
    report("prism, 1365 sides (author's budgets)", _testkit.authored_prism_timing(1365, REPEATS))


if __name__ == "__main__":
    main()
