"""The budgets bound memory: peak RSS of read() on hostile documents stays within a stated factor of the budget.

Each hostile document is built here, then read in a fresh interpreter that
resets its peak-RSS mark just before the call, so the figure is the call's
own peak growth.
"""

import json
import subprocess
import sys
import textwrap

import pytest

MIB = 1 << 20
KERNEL_CLASS = bytes.fromhex("5c5945f6d51133131000 60a6bba647b5".replace(" ", ""))
OTHER_CLASS = bytes(range(1, 17))
# Fixed cost of one read beyond its budgets: result JSON, the document's own
# records, allocator slack.
OVERHEAD = 24 * MIB

MEASURE = textwrap.dedent(
    """
    import json, sys
    import plenwick._plenwick as m

    def peak():
        for line in open("/proc/self/status"):
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024

    data = open(sys.argv[1], "rb").read()
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    before = peak()
    text, model, kernel = m.read(data, "hostile", limits_json=sys.argv[2])
    growth = peak() - before
    geometry = json.loads(text)["geometry"]
    print(json.dumps({"growth": growth, "segments": geometry["segments"], "diagnostics": geometry["diagnostics"]}))
    """
)


def clear_refs_supported():
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


pytestmark = pytest.mark.skipif(not clear_refs_supported(), reason="peak RSS cannot be reset here")


def hostile_part(testkit, segments):
    streams = testkit.rse_segment_database(segments)
    return testkit.build_document(kind="part", registry=False, extra_streams=streams)


def brep(records, codec="zstd", seed=0x10):
    return {"name": "PmBRepSegment", "type_name": "PmBrepSegmentType", "id": bytes(range(seed, seed + 16)),
            "major": 31, "codec": codec, "records": records}


def measure(tmp_path, data, limits):
    path = tmp_path / "hostile.ipt"
    path.write_bytes(data)
    out = subprocess.run([sys.executable, "-c", MEASURE, str(path), json.dumps(limits)], check=True,
                         capture_output=True, text=True)
    return json.loads(out.stdout)


def warnings(outcome):
    return [d["message"] for d in outcome["diagnostics"]]


@pytest.mark.parametrize("codec", ["zstd", "zlib"])
@pytest.mark.parametrize("cap", [8 * MIB, None])  # None: the default budgets (64 MiB a stream)
def test_inflation_cap_bounds_a_bulk_stream_bomb(testkit, tmp_path, codec, cap):
    limits = {} if cap is None else {"max_inflated_bytes": cap, "max_total_inflated_bytes": 2 * cap}
    cap = cap or 64 * MIB
    # One record whose payload inflates past the per-stream cap.
    data = hostile_part(testkit, [brep([(OTHER_CLASS, bytes(cap + 8 * MIB))], codec)])
    assert len(data) < 2 * MIB
    outcome = measure(tmp_path, data, limits)
    assert warnings(outcome) == ["decompression byte limit exceeded"]
    # The output of the refused body is the only large allocation.
    assert outcome["growth"] <= cap + OVERHEAD


def test_document_inflation_budget_bounds_many_segments(testkit, tmp_path):
    total = 16 * MIB
    segments = [brep([(OTHER_CLASS, bytes(6 * MIB))], seed=0x10 + 20 * i) for i in range(6)]
    for i, s in enumerate(segments):
        s["name"] = f"PmBRepSegment{i}"
    data = hostile_part(testkit, segments)
    outcome = measure(tmp_path, data, {"max_inflated_bytes": 8 * MIB, "max_total_inflated_bytes": total})
    assert "decompression byte limit exceeded" in warnings(outcome)
    # Each segment's body is released when the segment is finished: one body at a time.
    assert outcome["growth"] <= 8 * MIB + OVERHEAD


@pytest.mark.parametrize("count, refused", [(100_000, False), (100_001, True)])
def test_record_budget_bounds_record_tables(testkit, tmp_path, count, refused):
    max_records = 100_000
    data = hostile_part(testkit, [brep([(OTHER_CLASS, b"\x01")] * count)])
    outcome = measure(tmp_path, data, {"max_records": max_records})
    segment = outcome["segments"][0]
    if refused:
        assert segment["status"] == "unavailable" and warnings(outcome)
    else:
        assert segment["record_count"] == count
    # A record costs its Meta word, its bulk span and its trailer: well under 512 bytes.
    assert outcome["growth"] <= max_records * 512 + OVERHEAD
