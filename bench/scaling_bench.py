"""Cost per item as inputs grow: streams, model records and identifier bytes.

Run after `make install native` (or through `make bench`):

    PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/scaling_bench.py [--quick]

Builds documents with the test kit: a part plus 1,000, 8,000 and 65,000
streams of four shapes (empty property sets, empty Meta streams, Meta/bulk
pairs that no registry entry names, a deep storage tree), parts whose stored
model holds 10,000 to about 500,000 records, and one part read under source
identifiers of 10 bytes to 10 MB. Each call (inspect, inspect with
candidates, read, inspect_assembly of an assembly with the same extra
streams, and the readers not exposed yet: the part database framing and the
drawing inventory of a drawing with them) runs in fresh interpreters that
reset their peak-RSS mark just before the call, so the memory figure is the
call's own peak growth.

Prints, per size, the wall and CPU time and peak memory of each call, and the
cost of each added item over the same document without it (per stream, per
record, per identifier byte); the last lines of each table give the ratio of
that per-item cost at the largest size to the smallest (goal: at most 2x),
and every 65,000-stream call must stay under 0.5 s of CPU time.

Two times are kept. The compared one ("cpu s") is the first call of a fresh
interpreter, as a program reading one document makes it: the median over
several interpreters. "warm s" is the best of the calls that follow in the
same interpreter (at least `repeats`, and as many as fit in a fifth of a
second), where a small document runs in caches and a heap its earlier runs
left warm: its ratio shows how far a large input outgrows the caches. CPU
time is compared: on a shared machine wall time includes waiting for a core.
"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

from _timing import ROOT  # noqa: F401  (sets the import paths)
import _testkit

CALLS = ("inspect", "inspect+candidates", "read")
# Calls on a part, an assembly and a drawing holding the same extra streams.
PART_CALLS = CALLS + ("part_geometry",)
ASSEMBLY_CALLS = ("inspect_assembly",)
DRAWING_CALLS = ("drawing_inventory",)
STREAM_SIZES = (1_000, 8_000, 65_000)
# The largest model stays inside the stored-kernel token budget.
RECORD_SIZES = (10_000, 70_000, 400_000)
ID_SIZES = (10, 10_000, 1_000_000, 10_000_000)

CHILD = r"""
import json, sys, time
sys.path.insert(0, sys.argv[5])
import _testkit
import plenwick._plenwick as m

def peak():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024

data = open(sys.argv[1], "rb").read()
call = sys.argv[2]
source_id = "s" * int(sys.argv[3])
repeats = int(sys.argv[4])

def run():
    if call == "inspect":
        return m.inspect(data, source_id)
    if call == "inspect+candidates":
        return m.inspect(data, source_id, include_candidates=True)
    if call == "inspect_assembly":
        return m.inspect_assembly(data, source_id)
    if call in ("part_geometry", "drawing_inventory"):
        return str(_testkit.native_reader(call, data, source_id))
    return m.read(data, source_id)

# Free memory the interpreter already holds would absorb a small call's
# allocations without raising the peak, so that call would look cheaper per
# item than a large one: hand it back to the system first.
import ctypes
ctypes.CDLL("libc.so.6").malloc_trim(0)
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = peak()
start, cpu_start = time.perf_counter(), time.process_time()
kept = run()
seconds, cpu = time.perf_counter() - start, time.process_time() - cpu_start
growth = peak() - before
text = kept if isinstance(kept, str) else kept[0]
copies = text.count(source_id) if len(source_id) >= 1000 else 0
del kept, text
# The warm figure: at least `repeats` more runs, and for short calls as many
# as fit in a fifth of a second (up to 500), the best of them.
warm, warm_cpu = seconds, cpu
done, spent = 0, 0.0
while done < repeats - 1 or (repeats > 1 and spent < 0.2 and done < 500):
    start, cpu_start = time.perf_counter(), time.process_time()
    kept = run()
    took = time.perf_counter() - start
    warm, warm_cpu = min(warm, took), min(warm_cpu, time.process_time() - cpu_start)
    done, spent = done + 1, spent + took
    del kept
print(json.dumps({"seconds": seconds, "cpu": cpu, "warm": warm, "warm_cpu": warm_cpu, "peak": growth,
                  "copies": copies}))
"""


def measure(path, call, id_bytes=8, repeats=9, interpreters=5):
    """The median first call of `interpreters` fresh interpreters (time and peak), and the best warm call."""
    testkit_dir = str(Path(_testkit.__file__).parent)
    runs = []
    for _ in range(interpreters):
        out = subprocess.run([sys.executable, "-c", CHILD, str(path), call, str(id_bytes), str(repeats), testkit_dir],
                             check=True, capture_output=True, text=True)
        runs.append(json.loads(out.stdout))
    median = lambda key: sorted(r[key] for r in runs)[len(runs) // 2]
    return {"seconds": median("seconds"), "cpu": median("cpu"), "peak": median("peak"), "copies": runs[0]["copies"],
            "warm_cpu": min(r["warm_cpu"] for r in runs)}


def stream_shapes(n):
    """Extra streams of each shape, `n` streams in all."""
    deep_levels = 32
    deep = "/" + "/".join(["T"] * deep_levels)
    return {
        "empty property sets": {f"/\x05P{i:06d}": b"" for i in range(n)},
        "empty Meta streams": {f"/RSeStorage/M{i:06d}": b"" for i in range(n)},
        "unregistered M/B pairs": {f"/RSeStorage/{kind}{i:06d}": b"" for i in range(n // 2) for kind in "MB"},
        "deep storage tree": {deep[: 2 * (1 + i % deep_levels)] + f"/s{i:06d}": b"" for i in range(n)},
    }


def with_streams(document, streams):
    """`document` packed again with the extra streams beside its own."""
    entries = _testkit.cfb_entries(document)
    own = {path: _testkit.cfb_read(document, path) for path, kind, _, _ in entries if kind == "stream"}
    root_clsid = entries[0][3] if entries and entries[0][0] == "/" else None
    return _testkit.pack_cfb({**own, **streams}, root_clsid=root_clsid)


def documents_with(streams):
    """(document, calls) of a part, an assembly and a drawing holding the extra streams."""
    return [(_testkit.build_document(extra_streams=streams), PART_CALLS),
            (with_streams(_testkit.build_assembly(occurrences=2), streams), ASSEMBLY_CALLS),
            (_testkit.build_document(kind="drawing", extra_streams=streams), DRAWING_CALLS)]


def model_part(sab):
    return _testkit.build_document(kernels=[{"sab": sab}])


def records_of(sab):
    return _testkit.sab_read_summary(sab, "bench")[0]


def sab_with_records(target, bytes_per_record):
    sab = _testkit.sab_synthetic(int(target * bytes_per_record))
    return sab, records_of(sab)


def print_table(title, unit, rows, ratio_from=0):
    """rows: (size, call, result, baseline result); the ratio compares sizes from `ratio_from` up, below
    which the fixed cost of a call drowns the per-item figure."""
    print(f"\n{title}")
    print(f"{'size':>10} {'call':<20} {'wall s':>8} {'cpu s':>8} {'warm s':>8} {'peak MiB':>9} {'us/' + unit:>10} "
          f"{'warm us':>8} {'B/' + unit:>10}")
    per_item = {}
    for size, call, got, base in rows:
        us = max(got["cpu"] - base["cpu"], 0.0) / size * 1e6
        warm = max(got["warm_cpu"] - base["warm_cpu"], 0.0) / size * 1e6
        mem = max(got["peak"] - base["peak"], 0) / size
        if size >= ratio_from:
            per_item.setdefault(call, []).append((us, warm, mem))
        print(f"{size:>10} {call:<20} {got['seconds']:8.3f} {got['cpu']:8.3f} {got['warm_cpu']:8.3f} "
              f"{got['peak'] / (1 << 20):9.1f} {us:10.3f} {warm:8.3f} {mem:10.1f}")
    ratio = lambda a, b: b / a if a > 0 else float("nan")
    for call, figures in per_item.items():
        (us0, warm0, mem0), (us1, warm1, mem1) = figures[0], figures[-1]
        print(f"{'':>10} {call:<20} largest/smallest per {unit}: time {ratio(us0, us1):.2f}x, "
              f"memory {ratio(mem0, mem1):.2f}x (warm time {ratio(warm0, warm1):.2f}x)")


def main():
    quick = "--quick" in sys.argv
    with tempfile.TemporaryDirectory(prefix="scaling-bench-") as tmp:
        tmp = Path(tmp)

        def saved(name, data):
            path = tmp / name
            path.write_bytes(data)
            return path

        base = {}
        for document, calls in documents_with({}):
            path = saved("base.doc", document)
            base.update({call: measure(path, call) for call in calls})
        sizes = STREAM_SIZES[:2] if quick else STREAM_SIZES
        by_shape = {}
        for n in sizes:
            for shape, streams in stream_shapes(n).items():
                for document, calls in documents_with(streams):
                    path = saved("streams.doc", document)
                    for call in calls:
                        by_shape.setdefault(shape, []).append((n, call, measure(path, call), base[call]))
        for shape, rows in by_shape.items():
            print_table(f"streams: {shape}", "stream", sorted(rows, key=lambda r: (r[1], r[0])))
            slow = [(n, c, r["cpu"]) for n, c, r, _ in rows if n == 65_000 and r["cpu"] >= 0.5]
            for n, call, seconds in slow:
                print(f"  OVER BUDGET: {call} at {n} streams took {seconds:.3f} s of CPU (goal < 0.5 s)")

        small_sab = _testkit.sab_synthetic(200_000)
        bytes_per_record = len(small_sab) / records_of(small_sab)
        model_base = saved("model-base.ipt", model_part(small_sab))
        model_base_figures = {call: measure(model_base, call) for call in CALLS}
        small_records = records_of(small_sab)
        rows = []
        for target in RECORD_SIZES[:2] if quick else RECORD_SIZES:
            sab, records = sab_with_records(target, bytes_per_record)
            path = saved("model.ipt", model_part(sab))
            for call in CALLS:
                rows.append((records - small_records, call, measure(path, call, repeats=1, interpreters=1), model_base_figures[call]))
        print_table(f"records (over a {small_records}-record model)", "record",
                    sorted(rows, key=lambda r: (r[1], r[0])))

        id_documents = [(saved("id.ipt", model_part(small_sab)), PART_CALLS),
                        (saved("id.iam", _testkit.build_assembly(occurrences=2)), ASSEMBLY_CALLS),
                        (saved("id.idw", _testkit.drawing_sample(28)), DRAWING_CALLS)]
        id_base = {call: measure(path, call, id_bytes=1) for path, calls in id_documents for call in calls}
        rows = []
        for length in ID_SIZES[:3] if quick else ID_SIZES:
            for path, calls in id_documents:
                for call in calls:
                    rows.append((length, call, measure(path, call, id_bytes=length, repeats=1, interpreters=1), id_base[call]))
        print_table(f"source identifier bytes ({small_records}-record model)", "id byte",
                    sorted(rows, key=lambda r: (r[1], r[0])), ratio_from=1_000_000)
        # The result's JSON names the document in every evidence object, so the
        # finished str holds the identifier once per copy; beside that str a
        # call may spend a few times the identifier's length and nothing that
        # grows with the copies (goal: the last column a small constant).
        print(f"{'size':>10} {'call':<20} {'JSON copies':>12} {'B per id byte':>14} {'beside the str':>15}")
        for length, call, got, base in sorted(rows, key=lambda r: (r[1], r[0])):
            if length >= 1000:
                per_byte = max(got["peak"] - base["peak"], 0) / length
                print(f"{length:>10} {call:<20} {got['copies']:>12} {per_byte:>14.2f} "
                      f"{per_byte - got['copies']:>15.2f}")

if __name__ == "__main__":
    main()
