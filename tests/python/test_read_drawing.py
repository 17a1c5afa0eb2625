"""read_drawing(): the drawing result of built drawings, its budgets and refusals."""

import hashlib
import itertools
import json
import struct
import zlib
from concurrent.futures import ThreadPoolExecutor

import pytest

import plenwick._plenwick as m

RESULT_KEYS = ["api_version", "wire_version", "source_sha256", "metadata", "sheets", "preview", "images",
               "diagnostics"]
PREVIEW_KEYS = ["status", "qualified", "source_sha256", "units", "spaces", "diagnostics"]
MAJORS = [23, 24, 26, 28, 29, 31]


@pytest.fixture(scope="module")
def samples(testkit):
    return {major: testkit.drawing_sample(major) for major in MAJORS}


@pytest.mark.parametrize("major", MAJORS)
def test_built_drawing_returns_the_whole_result(samples, major):
    data = samples[major]
    text = m.read_drawing(data, "built.idw")
    assert text.startswith('{"api_version":1,"wire_version":2,"source_sha256":"')
    assert " " not in text.split('"metadata"')[0]
    result = json.loads(text)
    assert list(result) == RESULT_KEYS
    sha = hashlib.sha256(data).hexdigest()
    assert result["source_sha256"] == sha
    assert result["metadata"]["identification"]["kind"] == "drawing"
    assert list(result["preview"]) == PREVIEW_KEYS
    assert result["preview"]["source_sha256"] == sha
    assert result["preview"]["qualified"] is False
    assert result["sheets"]["diagnostics"][0] == "physical_units_and_active_state_unverified"
    # Every image item of the preview has exactly one image, in reference order.
    references = sorted({item["geometry"]["reference"] for space in result["preview"]["spaces"]
                         for item in space["items"] if item["geometry"]["kind"] == "image"})
    assert [image["reference"] for image in result["images"]] == references
    for space in result["preview"]["spaces"]:
        for item in space["items"]:
            assert 0 <= item["style_index"] < len(space["styles"])
        assert len({json.dumps(s, sort_keys=False) for s in space["styles"]}) == len(space["styles"])
    # The samples frame and decode whole.
    assert result["diagnostics"] == []


def test_diagnostics_are_the_inventorys_own_then_each_segments_in_order(testkit):
    # A revision table too short to read is the inventory's own diagnostic;
    # with no field values to spend, every interpreted record of every
    # segment adds one.
    data = testkit.drawing_sample(28, b"\1\2\3")
    result = json.loads(m.read_drawing(data, "built.idw", None, json.dumps({"max_field_values": 0})))
    first, *rest = result["diagnostics"]
    assert (first["code"], first["message"], first["source"]["stream"]) == (
        "drawing.revisions_unavailable", "truncated structure at byte 0", "/RSeStorage/RSeDbRevisionInfo")
    assert {(d["code"], d["message"], d["source"]["byte_domain"]) for d in rest} == {
        ("drawing.fields_unavailable", "RSe aggregate work limit exceeded", "inflated_stream")}
    # One run per segment, in registry order, each in stored record order:
    # the sample's segments hold 2, 1, 1, 1, 10 and 9 interpreted records.
    assert [s["name"] for s in result["metadata"]["segments"]] == [
        "DlDocDCSegment", "DlSheetDCSegment", "DlDirectorySegment", "AppSegment", "DlSheetSMSegment",
        "DlSheetDLSegment"]
    runs = [(stream, [d["source"]["start_offset"] for d in group])
            for stream, group in itertools.groupby(rest, key=lambda d: d["source"]["stream"])]
    assert [len(starts) for _, starts in runs] == [2, 1, 1, 1, 10, 9]
    assert len({stream for stream, _ in runs}) == len(runs)
    assert all(starts == sorted(set(starts)) for _, starts in runs)


def test_output_limit_is_exact(samples):
    data = samples[28]
    text = m.read_drawing(data, "built.idw")
    size = len(text.encode("utf-8"))
    assert m.read_drawing(data, "built.idw", None, json.dumps({"max_output_bytes": size})) == text
    for limit in (size - 1, 10, 0):
        with pytest.raises(ValueError) as info:
            m.read_drawing(data, "built.idw", None, json.dumps({"max_output_bytes": limit}))
        assert str(info.value) == "drawing output byte limit exceeded"


@pytest.mark.parametrize("kind", ["part", "assembly", "presentation"])
def test_other_documents_are_refused(testkit, kind):
    with pytest.raises(ValueError) as info:
        m.read_drawing(testkit.build_document(kind=kind), "other")
    assert str(info.value) == "identified IDW document required"


def test_refusals_of_the_inventory_reach_the_caller():
    with pytest.raises(ValueError, match="^CFB: "):
        m.read_drawing(b"\0" * 600, "s")


def test_threads_share_nothing(samples):
    documents = list(samples.values())
    expected = [m.read_drawing(d, "t") for d in documents]
    with ThreadPoolExecutor(max_workers=8) as pool:
        got = list(pool.map(lambda d: m.read_drawing(d, "t"), documents * 8))
    assert got == expected * 8


def png_rows(png):
    """The IHDR fields and the unfiltered rows of a PNG of one IDAT chunk,
    every chunk's CRC checked."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    chunks, at = [], 8
    while at < len(png):
        length = int.from_bytes(png[at:at + 4], "big")
        kind, data = png[at + 4:at + 8], png[at + 8:at + 8 + length]
        assert int.from_bytes(png[at + 8 + length:at + 12 + length], "big") == zlib.crc32(kind + data)
        chunks.append((kind, data))
        at += 12 + length
    assert [kind for kind, _ in chunks] == [b"IHDR", b"IDAT", b"IEND"]
    header = struct.unpack(">IIBBBBB", chunks[0][1])
    width, height = header[:2]
    raw = zlib.decompress(chunks[1][1])
    stride = 1 + 4 * width
    assert len(raw) == stride * height
    assert all(raw[r * stride] == 0 for r in range(height))  # filter None
    return header, [raw[r * stride + 1:(r + 1) * stride] for r in range(height)]


# A saved view bitmap of two stored rows of three RGBA pixels.
STORED_ROWS = [bytes([10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 255]),
               bytes([1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 0])]


@pytest.mark.parametrize("major", [23, 26, 28, 29])
def test_saved_view_bitmap_of_a_colour_major_becomes_an_rgba_png(testkit, major):
    data = testkit.saved_view_drawing(major, 2, 3, b"".join(STORED_ROWS))
    result = json.loads(m.read_drawing(data, "view.idw"))
    assert result["diagnostics"] == []
    (space,) = result["preview"]["spaces"]
    (view,) = space["views"]
    assert (view["name"], view["cache_bounds"], view["image_reference"]) == (
        "VIEW1", [0, 0, 0, 20, 12, 0], 0x80000000)
    # The picture covers the cache bounds where the view is placed, (5, 8),
    # beneath the view's own lines.
    kinds = [(item["record_ordinal"], item["geometry"]["kind"]) for item in space["items"]]
    assert kinds[-5:] == [(3, "image"), (14, "polyline"), (15, "polyline"), (16, "polyline"), (17, "polyline")]
    picture = space["items"][-5]["geometry"]
    assert (picture["reference"], picture["format"], picture["origin"], picture["u"], picture["v"]) == (
        0x80000000, 3, [5, 20, 0], [20, 0, 0], [0, -12, 0])

    (image,) = result["images"]
    assert (image["reference"], image["status"], image["mime_type"], image["width"], image["height"],
            image["diagnostic"]) == (0x80000000, "decoded_rgba_view_cache_unqualified", "image/png", 3, 2, None)
    assert image["source"]["byte_domain"] == "inflated_stream"
    assert image["source"]["end_offset"] - image["source"]["start_offset"] == 22 + 4 * 6
    png = bytes.fromhex(image["data"])
    assert image["sha256"] == hashlib.sha256(png).hexdigest()
    header, rows = png_rows(png)
    # 3 wide, 2 high, 8 bits, RGBA, no interlace; the last stored row on top.
    assert header == (3, 2, 8, 6, 0, 0, 0)
    assert rows == STORED_ROWS[::-1]


def test_major_24_still_refuses_saved_view_bitmaps(testkit):
    data = testkit.saved_view_drawing(24, 2, 3, b"".join(STORED_ROWS))
    result = json.loads(m.read_drawing(data, "view.idw"))
    assert [(d["code"], d["message"]) for d in result["diagnostics"]] == [
        ("drawing.fields_unavailable", "unsupported view bitmap profile")]
    assert result["images"] == []
    (space,) = result["preview"]["spaces"]
    assert space["views"] == []
    assert all(item["geometry"]["kind"] != "image" for item in space["items"])
