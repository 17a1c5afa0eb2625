"""encode_fixed_assembly end to end: parts written from the example
specifications, assemblies of 1, 2, 7 and 32 occurrences written beside them,
then read back with inspect_assembly and resolved on disk with
resolve_assembly; and written parts with one byte changed refused."""
import json
from pathlib import Path

import olefile
import pytest

from plenwick import _plenwick as m

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
IDENTITY = [[1.0, 0.0, 0.0, 0.0], [0.0, 1.0, 0.0, 0.0], [0.0, 0.0, 1.0, 0.0], [0.0, 0.0, 0.0, 1.0]]


@pytest.fixture(scope="module")
def parts():
    """File name -> bytes of a part written from each example."""
    names = {"box.json": "Box.ipt", "cylinder.json": "Cylinder.ipt", "plate_with_hole.json": "Plate.IPT",
             "l_bracket.json": "Bracket.ipt"}
    return {names[n]: m.encode_analytic_part((EXAMPLES / n).read_text(encoding="utf-8")) for n in names}


# The file names each occurrence places, in order.
CASES = {
    1: ["Box.ipt"],
    2: ["Box.ipt", "Box.ipt"],
    7: ["Box.ipt", "Cylinder.ipt", "Plate.IPT", "Bracket.ipt", "Box.ipt", "Cylinder.ipt", "Box.ipt"],
    32: ["Box.ipt" if j % 3 else "Plate.IPT" for j in range(32)],
}


@pytest.mark.parametrize("count", sorted(CASES))
def test_written_assemblies_inspect_and_resolve_as_planned(tmp_path, parts, count):
    placed = CASES[count]
    files = list(dict.fromkeys(placed))
    for name in files:
        (tmp_path / name).write_bytes(parts[name])
    spec = {"name": "Assembly", "part_number": "A-100",
            "occurrences": [{"part": files.index(name), "name": f"{Path(name).stem}:{j + 1}"}
                            for j, name in enumerate(placed)]}
    document, report_text = m.encode_fixed_assembly(json.dumps(spec), [(n, parts[n]) for n in files])
    (tmp_path / "Assembly.iam").write_bytes(document)
    report = json.loads(report_text)

    # The report: one definition per distinct part in first-use order, one occurrence per placement.
    assert [d["part"]["relative_path"] for d in report["definitions"]] == files
    for d in report["definitions"]:
        assert d["part"] == json.loads(m.inspect_authored_part(parts[d["part"]["relative_path"]],
                                                               d["part"]["relative_path"]))
    assert [(o["occurrence_id"], o["reference_id"], o["name"]) for o in report["occurrences"]] == [
        (j + 1, files.index(name) + 1, spec["occurrences"][j]["name"]) for j, name in enumerate(placed)]
    assert all(o["matrix_mm"] == IDENTITY and o["grounded"] and o["visible"] for o in report["occurrences"])
    assert (report["document_name"], report["part_number"], report["native_qualified"]) == (
        "Assembly", "A-100", True)

    inspection = json.loads(m.inspect_assembly(document, "Assembly.iam"))
    assert (inspection["kind"], inspection["status"], inspection["diagnostics"]) == ("assembly", "decoded_subset", [])
    assert inspection["ufrx"]["document_id"] == report["document_id"]
    assert [r["path"] for r in inspection["ufrx"]["references"]] == files
    assert [(o["occurrence_id"], o["name"], o["status"], o["local_transform_mm"]) for o in inspection["occurrences"]] \
        == [(o["occurrence_id"], o["name"], "resolved", IDENTITY) for o in report["occurrences"]]

    resolved = json.loads(m.resolve_assembly(str(tmp_path / "Assembly.iam"), [str(tmp_path)]))
    assert resolved["structure_status"] == "resolved"
    assert [ref["status"] for ref in resolved["definitions"][0]["references"]] == ["resolved"] * len(files)
    assert sorted(Path(d["path"]).name for d in resolved["definitions"][1:]) == sorted(files)
    assert len(resolved["instances"]) == count
    assert all(i["resolution"] == "resolved" for i in resolved["instances"])


def test_identities_are_fresh_and_the_bytes_follow_them(parts):
    spec = json.dumps({"name": "A", "part_number": "A", "occurrences": [{"part": 0, "name": "Box:1"}]})
    first = m.encode_fixed_assembly(spec, [("Box.ipt", parts["Box.ipt"])])
    second = m.encode_fixed_assembly(spec, [("Box.ipt", parts["Box.ipt"])])
    a, b = json.loads(first[1]), json.loads(second[1])
    assert a["document_id"] != b["document_id"] and first[0] != second[0]
    ids = {a["document_id"], a["creation_revision_id"], *(s["id"] for s in a["segments"])}
    assert len(ids) == 10 and a["definitions"][0]["part"]["document_id"] not in ids


def changed(data, stream, offset):
    """`data` with one byte of `stream` flipped, located by the stream's leading bytes."""
    with olefile.OleFileIO(data) as ole:
        content = ole.openstream(stream).read()
    pattern = content[:64]
    at = data.find(pattern)
    assert at >= 0 and data.find(pattern, at + 1) < 0, stream
    out = bytearray(data)
    out[at + offset] ^= 0x01
    return bytes(out)


def test_written_parts_with_one_byte_changed_are_refused(parts):
    data = parts["Box.ipt"]
    assert json.loads(m.inspect_authored_part(data, "Box.ipt"))["bytes"] == len(data)
    with olefile.OleFileIO(data) as ole:
        streams = ["/".join(p) for p in ole.listdir()]
    segment_streams = [s for s in streams if s.startswith("RSeStorage/M") or s.startswith("RSeStorage/B")]
    assert len(segment_streams) == 16
    # The bulk streams' envelope GUID, codec word and frame magic as well as every checked stream's first byte.
    cases = [(s, offset) for s in segment_streams for offset in ((0, 16, 18) if "/B" in s else (0,))]
    cases += [(s, 0) for s in ("UFRxDoc", "RSeStorage/V1/RSeDb", "RSeStorage/RSeDbRevisionInfo",
                               "RSeStorage/RSeSegInfo", "\x05Qz4dgm1gRjudbpksAayal4qdGf")]
    for stream, offset in cases:
        with pytest.raises(ValueError):
            m.inspect_authored_part(changed(data, stream, offset), "Box.ipt")
