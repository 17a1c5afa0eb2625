"""Segment databases built by the fixture builder read back through the stream readers."""

import os
import sys
from pathlib import Path

import pytest

sys.path.insert(0, os.environ.get("PLENWICK_TESTKIT_PATH", str(Path(__file__).resolve().parents[2] / "build" / "native" / "python")))
_testkit = pytest.importorskip("_testkit")

KERNEL_CLASS = bytes.fromhex("5c5945f6d51133131000 60a6bba647b5".replace(" ", ""))
OTHER_CLASS = bytes(range(16))


def segment(name, type_name, seed, major, codec, records):
    return {"name": name, "type_name": type_name, "id": bytes((seed + i) % 256 for i in range(16)),
            "major": major, "codec": codec, "records": records}


@pytest.mark.parametrize("major,codec", [(18, "zlib"), (19, "zlib"), (30, "zstd"), (31, "zstd")])
def test_part_database_reads_back(major, codec):
    db = _testkit.rse_segment_database([
        segment("PmBRepSegment", "PmBrepSegmentType", 0x10, major, codec,
                [(KERNEL_CLASS, b"\x01" * 40), (OTHER_CLASS, b"")]),
        segment("PmDCSegment", "PmDcSegmentType", 0x30, major, codec, []),
    ])
    assert "/RSeStorage/RSeSegInfo" in db
    assert len([p for p in db if p.startswith("/RSeStorage/M")]) == 2
    summary, segments = _testkit.rse_survey(db)
    assert summary == "decoded"
    brep = next(s for s in segments if s["type_name"] == "PmBrepSegmentType")
    assert (brep["major"], brep["meta_codec"], brep["bulk_codec"], brep["records"]) == (major, codec, codec, 2)
    assert all(s["token_matches_id"] for s in segments)


def test_damaged_streams_give_reader_texts():
    db = _testkit.rse_segment_database([
        segment("PmBRepSegment", "PmBrepSegmentType", 0x10, 31, "zstd", [(KERNEL_CLASS, b"abc")]),
    ])
    meta = next(p for p in db if p.startswith("/RSeStorage/M"))
    bulk = "/RSeStorage/B" + meta[len("/RSeStorage/M"):]

    wrong_mark = dict(db)
    wrong_mark[meta] = db[meta].replace(b"Version 8", b"Version 9", 1)
    assert _testkit.rse_survey(wrong_mark)[0] == "meta: unsupported RSe meta profile"

    zlib_bulk = dict(db)
    zlib_bulk[bulk] = db[bulk][:18] + b"\x78\x9c" + db[bulk][22:]
    assert _testkit.rse_survey(zlib_bulk)[0] == "bulk: major31 B envelope/codec mismatch"

    unregistered = dict(db)
    del unregistered["/RSeStorage/RSeSegInfo"]
    assert _testkit.rse_survey(unregistered)[0] == "bind: metadata identity has no decoded registry owner"
