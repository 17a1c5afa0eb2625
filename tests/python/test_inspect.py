"""inspect(): what a document is and holds, on documents built by the fixture builder."""

import json

import pytest

import plenwick._plenwick as m

RESULT_KEYS = ["source_id", "root_clsid", "kind", "streams", "status", "diagnostics", "carrier", "model_analysis",
               "document", "geometry"]
INVENTORY_KEYS = ["api_version", "identification", "databases", "segments", "property_sets",
                  "unparsed_property_streams", "thumbnails", "diagnostics", "stages", "geometry_profile"]
DEFAULT_GEOMETRY = (
    '{"api_version":1,"source_sha256":null,"status":"not_scanned","segments":[],"candidates":[],'
    '"selection":{"policy":"not_requested","requested_id":null,"selected_id":null,"status":"not_requested",'
    '"basis":null,"state_verification":"unverified","reason":null},"diagnostics":[]}'
)


def semantic_values(document):
    values = {}
    for pset in document["property_sets"]:
        for prop in pset["properties"]:
            if prop["semantic_name"]:
                values[prop["semantic_name"]] = prop["value"]["value"]
    return values


@pytest.mark.parametrize(
    "kind, clsid, segment_kinds",
    [
        ("part", "4d29b490-49b2-11d0-93c3-7e0706000000", ["PmBrepSegmentType", "PmDcSegmentType"]),
        ("assembly", "e60f81e1-49b3-11d0-93c3-7e0706000000", ["AmDcSegmentType"]),
        ("drawing", "bbf9fdf1-52dc-11d0-8c04-0800090be8ec", ["DlDocDcSegmentType"]),
        ("presentation", "76283a80-50dd-11d3-a7e3-00c04f79d7bc", []),
    ],
)
def test_inspect_each_document_kind(testkit, kind, clsid, segment_kinds):
    data = testkit.build_document(kind=kind, title="Widget", author="A. Author", part_number="W-7")
    text = m.inspect(data, "fixture")
    result = json.loads(text)
    assert text == json.dumps(result, separators=(",", ":"), ensure_ascii=False)  # compact
    assert list(result) == RESULT_KEYS
    assert result["source_id"] == "fixture"
    assert result["root_clsid"] == clsid
    assert result["kind"] == kind
    assert result["status"] == "geometry_unavailable"
    assert result["diagnostics"] == [] and result["carrier"] is None and result["model_analysis"] is None
    assert text.endswith('"geometry":' + DEFAULT_GEOMETRY + "}")

    document = result["document"]
    assert list(document) == INVENTORY_KEYS
    assert document["identification"] == {"kind": kind, "status": "identified", "basis": "observed_root_clsid",
                                           "root_clsid": clsid}
    assert [s["kind"] for s in document["segments"]] == segment_kinds
    assert semantic_values(document) == {"title": "Widget", "author": "A. Author", "part_number": "W-7"}
    assert [(t["width"], t["height"]) for t in document["thumbnails"]] == [(8, 6)]
    assert document["stages"]["properties"] == "decoded"
    assert document["stages"]["geometry"] == "not_attempted"
    assert document["diagnostics"][-1]["code"] == "document.state_unresolved"
    paths = [s["path"] for s in result["streams"]]
    assert "/RSeStorage/V1/RSeDb" in paths
    sizes = {e[0]: e[2] for e in testkit.cfb_entries(data)}
    assert all(s["bytes"] == sizes[s["path"]] for s in result["streams"])


@pytest.mark.parametrize(
    "kwargs, source_id, message",
    [
        ({}, "", "source identifier is empty"),
        ({"kind": "other", "registry": False}, "s", "CFB has no Inventor segment registry"),
    ],
)
def test_inspect_refusals(testkit, kwargs, source_id, message):
    with pytest.raises(ValueError) as info:
        m.inspect(testkit.build_document(**kwargs), source_id)
    assert str(info.value) == message


def test_inspect_refuses_what_is_no_compound_file():
    with pytest.raises(ValueError, match="^CFB: "):
        m.inspect(b"\0" * 600, "s")
    # The size test of the module comes before the pipeline and its own checks.
    with pytest.raises(ValueError, match="^file byte limit exceeded$"):
        m.inspect(b"\0" * 11, "", limits_json='{"max_file_bytes":10}')


def test_inspect_stream_count_limit(testkit):
    data = testkit.build_document()
    count = len(json.loads(m.inspect(data, "s"))["streams"])
    json.loads(m.inspect(data, "s", limits_json=json.dumps({"max_streams": count})))
    with pytest.raises(ValueError, match="^CFB stream count limit exceeded$"):
        m.inspect(data, "s", limits_json=json.dumps({"max_streams": count - 1}))


def test_inspect_reports_undecodable_parts_inside_the_result(testkit):
    data = testkit.build_document(databases=False)
    document = json.loads(m.inspect(data, "s"))["document"]
    codes = [d["code"] for d in document["diagnostics"]]
    assert codes == ["rse.database_selection_unavailable", "document.state_unresolved"]
    assert document["segments"] == [] and document["stages"]["registry"] == "unavailable"
