"""encode_analytic_part end to end: every example specification and a table
of generated solids is written, then read back through `read` and `inspect`
and opened with olefile, an independent compound-file and property-set
reader."""
import io
import json
import math
import sys
from pathlib import Path

import olefile
import pytest

import _testkit
from plenwick import _plenwick as m
import tarn_well.model as tarn

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
sys.path.insert(0, str(EXAMPLES))
import make_examples as mk  # noqa: E402

NAMES = ("Part1", "Extrusion1", "Solid1", "Generated part", "GEN-1")


def box(size, origin):
    (sx, sy, sz), (ox, oy, oz) = size, origin
    return mk.prism([(ox, oy), (ox + sx, oy), (ox + sx, oy + sy), (ox, oy + sy)], oz, oz + sz)


def plate(width, depth, thickness, hole):
    return mk.prism([(0.0, 0.0), (width, 0.0), (width, depth), (0.0, depth)], 0.0, thickness, holes=[hole])


def regular_prism(sides, radius, height):
    """A prism over a regular polygon: sides + 2 faces, 3 * sides edges."""
    return mk.prism([(radius * math.cos(2 * math.pi * k / sides), radius * math.sin(2 * math.pi * k / sides))
                     for k in range(sides)], 0.0, height)


GENERATED = {
    "box 1 mm": lambda: box((1.0, 1.0, 1.0), (0.0, 0.0, 0.0)),
    "box 0.01 mm": lambda: box((0.01, 0.01, 0.01), (0.0, 0.0, 0.0)),
    "box 10 x 20 x 30 at (-5, 0, 2)": lambda: box((10.0, 20.0, 30.0), (-5.0, 0.0, 2.0)),
    "box 2 m at (-1000, -1000, -1000)": lambda: box((2000.0, 2000.0, 2000.0), (-1000.0, -1000.0, -1000.0)),
    "flat box far from the origin": lambda: box((300.0, 200.0, 0.5), (12345.5, -6789.25, 100.0)),
    "long bar": lambda: box((5000.0, 3.0, 4.0), (0.0, 0.0, 0.0)),
    "cylinder r 0.5 h 1": lambda: mk.cylinder(0.5, 1.0),
    "cylinder r 250 h 10 at (100, -40, 7)": lambda: mk.cylinder(250.0, 10.0, (100.0, -40.0, 7.0)),
    "plate with a centred hole": lambda: plate(80.0, 80.0, 6.0, (40.0, 40.0, 10.0)),
    "thin plate with a small hole": lambda: plate(20.0, 20.0, 0.2, (10.0, 10.0, 0.5)),
    "slanted cylinder, 30 degrees": lambda: mk.slanted_cylinder(10.0, 20.0, 30.0),
    "slanted cylinder, 60 degrees": lambda: mk.slanted_cylinder(3.0, 50.0, 60.0),
    "triangular prism": lambda: regular_prism(3, 10.0, 5.0),
    "127-sided prism: 129 faces and 381 edges": lambda: regular_prism(127, 100.0, 10.0),
}


def spec_of(part, names=NAMES):
    return part.document(names)


def example(name):
    return json.loads((EXAMPLES / name).read_text(encoding="utf-8"))


SPECS = {name: (lambda n=name: example(n)) for name in
         ("box.json", "cylinder.json", "plate_with_hole.json", "l_bracket.json")}
SPECS.update({name: (lambda make=make: spec_of(make())) for name, make in GENERATED.items()})


def entities(model, kind):
    return [e for e in model.entities if isinstance(e, kind)]


def check_solid(spec, model):
    """Bodies, faces, edges and each edge's end points (cm = mm / 10) equal the specification's."""
    solid = spec["solid"]
    assert len(entities(model, tarn.BodyEntity)) == 1
    assert len(entities(model, tarn.FaceEntity)) == len(solid["faces"])
    edges = entities(model, tarn.EdgeEntity)
    assert len(edges) == len(solid["edges"])
    tolerance_cm = solid["tolerance_mm"] / 10
    for i, (edge, stated) in enumerate(zip(edges, solid["edges"])):
        for ref, vertex_index in zip((edge.start_vertex, edge.end_vertex), stated["vertices"]):
            vertex = model.entities[ref.index]
            point = model.entities[vertex.point.index]
            expected = [c / 10 for c in solid["vertices_mm"][vertex_index]]
            got = [point.position.x, point.position.y, point.position.z]
            assert all(abs(a - b) <= tolerance_cm for a, b in zip(got, expected)), (i, got, expected)
    points = {(round(p.position.x, 6), round(p.position.y, 6), round(p.position.z, 6))
              for p in entities(model, tarn.PointEntity)}
    stated_points = {tuple(round(c / 10, 6) for c in v) for v in solid["vertices_mm"]}
    assert stated_points <= points


def semantic_properties(result):
    found = {}
    for pset in result["document"]["property_sets"]:
        for prop in pset["properties"]:
            if prop["semantic_name"]:
                found[prop["semantic_name"]] = prop["value"]["value"]
    return found


@pytest.fixture(scope="module")
def written():
    cache = {}

    def get(name):
        if name not in cache:
            spec = SPECS[name]()
            cache[name] = (spec, m.encode_analytic_part(json.dumps(spec)))
        return cache[name]
    return get


@pytest.mark.parametrize("name", list(SPECS))
def test_written_part_reads_back_with_its_solid(name, written):
    spec, data = written(name)
    assert isinstance(data, bytes)
    text, model, sab = m.read(data, "written.ipt")
    result = json.loads(text)
    assert result["kind"] == "part"
    assert result["diagnostics"] == []
    assert result["carrier"]["segment_major"] == 31
    assert result["carrier"]["save_version"] == 23200
    assert sab[:15] == b"ASM BinaryFile4"
    check_solid(spec, model)


@pytest.mark.parametrize("name", ["box.json", "l_bracket.json", "slanted cylinder, 30 degrees"])
def test_inspect_sees_the_written_names_and_database(name, written):
    spec, data = written(name)
    result = json.loads(m.inspect(data, "written.ipt"))
    assert result["kind"] == "part"
    properties = semantic_properties(result)
    assert properties["title"] == spec["metadata"]["title"]
    assert properties["part_number"] == spec["metadata"]["part_number"]
    document = result["document"]
    assert [(d["stream"], d["schema"], d["status"]) for d in document["databases"]] == \
        [("/RSeStorage/V1/RSeDb", 31, "decoded")]
    assert sorted(s["name"] for s in document["segments"]) == sorted(
        ["PmGraphicsSegment", "PmBRepSegment", "PmDCSegment", "PmBrowserSegment", "PmAppSegment",
         "NBNotebookSegment", "PmResultSegment", "DesignViewSegment"])
    assert all(s["major"] == 31 for s in document["segments"])
    assert [d for d in document["diagnostics"] if d["severity"] != "info"] == []
    assert len(result["streams"]) == 24


TEXTS = [
    ("plain", "Bracket", "BR-1"),
    ("empty title and part number", "", ""),
    ("accents and a character above U+FFFF", "Halter \u00e9\u00e8 \U0001F600", "N\u00ba 7"),
    ("255 units", "t" * 255, "p" * 254 + "\u00e9"),
]


@pytest.mark.parametrize("label, title, part_number", TEXTS, ids=[t[0] for t in TEXTS])
def test_titles_and_part_numbers_read_back(label, title, part_number):
    spec = example("box.json")
    spec["metadata"]["title"], spec["metadata"]["part_number"] = title, part_number
    data = m.encode_analytic_part(json.dumps(spec))
    properties = semantic_properties(json.loads(m.inspect(data, "written.ipt")))
    assert properties.get("title", "") == title
    assert properties.get("part_number", "") == part_number
    # olefile's own property reader agrees.
    ole = olefile.OleFileIO(io.BytesIO(data))
    try:
        summary = ole.getproperties("\x05SummaryInformation", convert_time=False)
        tracking = ole.getproperties("\x05PypkizqiUjudbposAayal4qdGf", convert_time=False)
    finally:
        ole.close()
    # olefile (0.47) takes a VT_LPWSTR's length from the word after its count,
    # so its value runs on past the terminator; the text is what comes before it.
    assert summary[2].split("\x00")[0] == title
    assert tracking[5].split("\x00")[0] == part_number
    assert summary[255].split("\x00")[0] == "Summary Information"
    assert tracking[255].split("\x00")[0] == "Design Tracking Properties"
    assert summary[1] == 1200 and tracking[1] == 1200


@pytest.mark.parametrize("name", ["box.json", "cylinder.json", "plate_with_hole.json", "l_bracket.json",
                                  "slanted cylinder, 60 degrees", "127-sided prism: 129 faces and 381 edges"])
def test_olefile_agrees_on_entries_and_bytes(name, written):
    _, data = written(name)
    ole = olefile.OleFileIO(io.BytesIO(data))
    try:
        assert ole.root.clsid.lower() == "4d29b490-49b2-11d0-93c3-7e0706000000"
        streams = {"/" + "/".join(path): ole.openstream(path).read() for path in ole.listdir(streams=True, storages=False)}
        storages = sorted("/" + "/".join(path) for path in ole.listdir(streams=False, storages=True))
        assert ole.getclsid("RSeStorage/V1").lower() == "4d29b490-49b2-11d0-93c3-7e0706000000"
        for path in ole.listdir(streams=True, storages=True):
            entry = ole.direntries[ole._find(path)]
            assert (entry.createTime, entry.modifyTime, entry.dwUserFlags) == (0, 0, 0), path
    finally:
        ole.close()
    assert storages == ["/RSeStorage", "/RSeStorage/RSeEmbeddings", "/RSeStorage/V1"]
    assert len(streams) == 24
    entries = _testkit.cfb_entries(data, True)
    assert sorted(p for p, kind, _, _ in entries if kind == "stream") == sorted(streams)
    assert sorted(p for p, kind, _, _ in entries if kind == "storage") == storages
    assert {p: clsid for p, kind, _, clsid in entries if kind != "stream" and clsid != "00000000-0000-0000-0000-000000000000"} \
        == {"/": "4d29b490-49b2-11d0-93c3-7e0706000000", "/RSeStorage/V1": "4d29b490-49b2-11d0-93c3-7e0706000000"}
    assert {path: _testkit.cfb_read(data, path) for path in streams} == streams
    segment_streams = [p for p in streams if p.startswith(("/RSeStorage/M", "/RSeStorage/B"))]
    assert len(segment_streams) == 16 and all(len(p) == len("/RSeStorage/M") + 26 for p in segment_streams)
    assert len(streams["/RSeStorage/V1/RSeDb"]) == 56
    assert len(streams["/UFRxDoc"]) == 930
    assert len(streams["/RSeStorage/RSeDbRevisionInfo"]) == 13149


def stream_paths(data):
    return {path for path, kind, _, _ in _testkit.cfb_entries(data, True) if kind == "stream"}


def test_each_write_names_its_segments_after_fresh_identities(written):
    # Each write names its sixteen segment streams after GUIDs it draws anew;
    # the other streams keep their names. Fresh GUIDs also change how far the
    # compressed streams shrink, so even the sizes may differ. That nothing but
    # the GUIDs and the clock sets the bytes is tested natively, where both are
    # injected.
    spec, first = written("box.json")
    second = m.encode_analytic_part(json.dumps(spec))
    assert first != second
    first_paths, second_paths = stream_paths(first), stream_paths(second)
    segment = ("/RSeStorage/M", "/RSeStorage/B")
    first_segments = {p for p in first_paths if p.startswith(segment)}
    second_segments = {p for p in second_paths if p.startswith(segment)}
    assert first_paths - first_segments == second_paths - second_segments
    assert len(first_paths - first_segments) == 8
    assert len(first_segments) == len(second_segments) == 16
    assert first_segments.isdisjoint(second_segments)
    # Both read back as the same eight segments.
    names = [sorted((s["name"], s["major"]) for s in json.loads(m.inspect(d, "written.ipt"))["document"]["segments"])
             for d in (first, second)]
    assert names[0] == names[1] and len(names[0]) == 8


BUDGET_CASES = [
    ("128-sided prism: 130 faces and 384 edges", lambda: spec_of(regular_prism(128, 100.0, 10.0)),
     "analytic topology/tolerance budget exceeded"),
    ("tolerance 1e-4", lambda: dict(example("box.json"), solid=dict(example("box.json")["solid"], tolerance_mm=1e-4)),
     "analytic topology/tolerance budget exceeded"),
]


@pytest.mark.parametrize("label, make, message", BUDGET_CASES, ids=[c[0] for c in BUDGET_CASES])
def test_solids_past_the_budget_are_refused(label, make, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        m.encode_analytic_part(json.dumps(make()))
