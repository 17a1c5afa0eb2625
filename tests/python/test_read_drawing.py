"""read_drawing(): the drawing result of built drawings, its budgets and refusals."""

import hashlib
import json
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
    # Diagnostics: the inventory's own, then each segment's, as the inventory lists them.
    inventory_codes = [d["code"] for d in result["diagnostics"]]
    assert all(code.startswith("drawing.") for code in inventory_codes)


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
