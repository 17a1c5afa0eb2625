"""tools/drawing_svg.py: sheets of drawing results drawn as SVG."""

import json
import math
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

import plenwick._plenwick as m

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import drawing_svg  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"
PNG_BYTES = "89504e470d0a1a0a"  # the tool embeds the bytes as they are


def result_with(items, styles, images=(), size=(100.0, 50.0)):
    """A drawing result of one bound sheet holding these preview items."""
    return {
        "sheets": {"status": "stored_order_unverified_state", "sheets": [
            {"name": "Sheet:1", "space_segment": "s1", "size_in_source_units": list(size)}]},
        "preview": {"spaces": [{"segment_id": "s1", "extent_candidate": list(size), "items": items,
                                "styles": styles}]},
        "images": list(images),
    }


def item(geometry, style_index=0):
    return {"geometry": geometry, "style_index": style_index}


STYLE = {"visible": True, "width": 0.5, "rgba": [1.0, 0.0, 0.0, 1.0], "dash": [2.0, 1.0], "layer": None}
HIDDEN = dict(STYLE, visible=False)


@pytest.mark.parametrize("geometry, tag, check", [
    ({"kind": "polyline", "points": [[0, 0, 0], [10, 5, 0]]}, "polyline",
     lambda e: e.get("points") == "0,0 10,5" and e.get("stroke") == "#ff0000" and e.get("stroke-dasharray") == "2 1"),
    ({"kind": "curve", "center": [50, 25, 0], "u": [10, 0, 0], "v": [0, 10, 0], "start": 0, "end": math.pi},
     "polyline", lambda e: e.get("points").startswith("60,25 ") and e.get("points").endswith(" 40,25")),
    ({"kind": "curve", "center": [50, 25, 0], "u": [10, 0, 0], "v": [0, 10, 0], "start": 0, "end": 2 * math.pi,
      "filled": True}, "polygon", lambda e: e.get("fill") == "#ff0000"),
    ({"kind": "triangles", "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]], "indices": [0, 1, 2, 1, 3, 2]},
     "path", lambda e: e.get("d") == "M0,0 L1,0 L0,1 Z M1,0 L1,1 L0,1 Z"),
    ({"kind": "text", "text": "A<&>", "position": [5, 6, 0], "direction": [1, 0, 0], "up": [0, 1, 0], "raw_flags": 0,
      "font": {"height_candidate": 2.5}}, "text",
     lambda e: e.text == "A<&>" and e.get("transform") == "matrix(1 0 0 -1 5 6)" and e.get("font-size") == "2.5"),
    ({"kind": "image", "reference": 7, "format": 2, "origin": [0, 50, 0], "u": [100, 0, 0], "v": [0, -50, 0]},
     "image", lambda e: e.get("href") == "data:image/png;base64,iVBORw0KGgo="
     and e.get("transform") == "matrix(100 0 0 -50 0 50)"),
    ({"kind": "image", "reference": 8, "format": 2, "origin": [0, 50, 0], "u": [100, 0, 0], "v": [0, -50, 0]},
     "rect", lambda e: e.get("fill") == "none"),
])
def test_each_kind_is_drawn(geometry, tag, check):
    images = [{"reference": 7, "mime_type": "image/png", "data": PNG_BYTES},
              {"reference": 8, "mime_type": None, "data": None}]
    svg = ET.fromstring(drawing_svg.sheet_svg(result_with([item(geometry)], [STYLE], images)))
    assert svg.get("viewBox") == "0 0 100 50"
    group = svg.find(f"{SVG}g")
    assert group.get("transform") == "matrix(1 0 0 -1 0 50)"
    (drawn,) = list(group)
    assert drawn.tag == SVG + tag
    assert check(drawn), ET.tostring(drawn)


def test_hidden_styles_and_style_indices():
    items = [item({"kind": "polyline", "points": [[0, 0, 0], [1, 1, 0]]}, 1),
             item({"kind": "polyline", "points": [[2, 2, 0], [3, 3, 0]]}, 0)]
    svg = ET.fromstring(drawing_svg.sheet_svg(result_with(items, [STYLE, HIDDEN])))
    (drawn,) = list(svg.find(f"{SVG}g"))
    assert drawn.get("points") == "2,2 3,3"


def test_sheet_without_a_space_is_refused():
    result = result_with([], [STYLE])
    result["sheets"]["sheets"][0]["space_segment"] = None
    with pytest.raises(ValueError, match="has no built space"):
        drawing_svg.sheet_svg(result)


def _saved(path, result):
    path.write_text(json.dumps(result), encoding="utf-8")
    return path


def _no_sheet_list(tmp_path, testkit):
    result = result_with([], [STYLE])
    result["sheets"] = {"status": "unavailable", "sheets": []}
    result["preview"]["status"] = "experimental_partial"
    return _saved(tmp_path / "one_space.json", result)


def _every_space_failed(tmp_path, testkit):
    text = m.read_drawing(testkit.sheet_drawing(28), "sheet.idw", None, json.dumps({"max_display_items": 0}))
    return _saved(tmp_path / "failed.json", json.loads(text))


def _built(major):
    def write(tmp_path, testkit):
        path = tmp_path / f"major{major}.idw"
        path.write_bytes(testkit.sheet_drawing(major))
        return path
    return write


# (what makes the input, sheet number, why, sheet status, preview status)
CANNOT_DRAW = {
    "another major": (_built(25), 0, "the drawing has neither a sheet list nor a built sheet space",
                      "unavailable", "unavailable"),
    "every space failed": (_every_space_failed, 0, "sheet 0 ('Sheet:1') has no built space",
                           "stored_order_unverified_state", "unavailable"),
    "sheet past the last": (_built(28), 1, "sheet 1 is out of range: the drawing lists 1 sheet(s)",
                            "stored_order_unverified_state", "experimental_partial"),
    "negative sheet": (_built(28), -1, "sheet -1 is out of range: the drawing lists 1 sheet(s)",
                       "stored_order_unverified_state", "experimental_partial"),
    "space past the last": (_no_sheet_list, 1,
                            "sheet 1 is out of range: the drawing has no sheet list and 1 built sheet space(s)",
                            "unavailable", "experimental_partial"),
}


@pytest.mark.parametrize("case", CANNOT_DRAW)
def test_a_sheet_it_cannot_draw_ends_with_one_line_and_status_2(testkit, tmp_path, capsys, case):
    make, sheet, why, sheets_status, preview_status = CANNOT_DRAW[case]
    source = make(tmp_path, testkit)
    svg = tmp_path / "sheet.svg"
    assert drawing_svg.main([str(source), str(svg), "--sheet", str(sheet)]) == 2
    out, err = capsys.readouterr()
    assert out == ""
    assert err == f"{source}: cannot draw: {why} (sheets {sheets_status}, preview {preview_status})\n"
    assert not svg.exists()


def test_a_sheet_it_can_draw_is_written(testkit, tmp_path, capsys):
    source = _built(28)(tmp_path, testkit)
    svg = tmp_path / "sheet.svg"
    assert drawing_svg.main([str(source), str(svg)]) == 0
    assert capsys.readouterr() == (f"{svg}\n", "")
    assert ET.parse(svg).getroot().find(f"{SVG}title").text == "Sheet:1"


def test_item_points_bound_curves_and_images():
    curve = {"geometry": {"kind": "curve", "center": [0, 0, 0], "u": [2, 0, 0], "v": [0, 1, 0], "start": 0,
                          "end": 2 * math.pi}}
    xs = [p[0] for p in drawing_svg.item_points(curve)]
    assert min(xs) == pytest.approx(-2) and max(xs) == pytest.approx(2)
    image = {"geometry": {"kind": "image", "origin": [1, 9, 0], "u": [4, 0, 0], "v": [0, -8, 0]}}
    assert sorted(map(tuple, drawing_svg.item_points(image))) == [(1, 1, 0), (1, 9, 0), (5, 1, 0), (5, 9, 0)]


# Points are stored in single precision and sheet sizes in double: a border
# drawn on the sheet's edge may lie this far (relative to the sheet) outside.
EDGE_TOLERANCE = 1e-6

# Items that reach past their sheet: (drawing, sheet number) -> count by kind.
# Assembly.idw's first sheet holds a view whose model edges run past the
# sheet's top edge (their z is not 0: a view clip that is not applied).
KNOWN_OUTSIDE = {
    ("BLESSONTHOMAS98+Inventor/Assembly.idw", 0): {"polyline": 3},
}


def outside_items(space):
    slack = EDGE_TOLERANCE * max(space.width, space.height)
    counts = {}
    for it in space.items:
        if any(not (-slack <= x <= space.width + slack and -slack <= y <= space.height + slack)
               for x, y, _ in drawing_svg.item_points(it)):
            kind = it["geometry"]["kind"]
            counts[kind] = counts.get(kind, 0) + 1
    return counts


def test_every_sheet_of_the_framed_corpus_drawings_renders_inside_its_extent(corpus):
    files = next(p for p in corpus[0].parents if p.name == "files")
    rendered = 0
    outside = {}
    for path in corpus:
        if path.suffix.lower() != ".idw":
            continue
        result = json.loads(m.read_drawing(path.read_bytes(), path.name))
        built = {s["segment_id"] for s in result["preview"]["spaces"]}
        for number, sheet in enumerate(result["sheets"]["sheets"]):
            if sheet["space_segment"] not in built:
                continue
            svg = ET.fromstring(drawing_svg.sheet_svg(result, number))
            space = drawing_svg.sheet_space(result, number)
            assert space.width > 0 and space.height > 0
            visible = sum(space.styles[it["style_index"]]["visible"] for it in space.items)
            assert len(list(svg.find(f"{SVG}g"))) == visible, (path.name, number)
            if counts := outside_items(space):
                outside[(path.relative_to(files).as_posix(), number)] = counts
            rendered += 1
    assert rendered > 0
    assert outside == KNOWN_OUTSIDE


def line(start, end):
    return {"kind": "polyline", "points": [[*start, 0.0], [*end, 0.0]]}


def rectangle(x0, y0, x1, y1):
    corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)]
    return [line(a, b) for a, b in zip(corners, corners[1:])]


# The one sheet of the built drawing: the border group (record 0 of the
# display list) bound by the sheet space (placement record 0), the title block
# group (record 7) placed at (28.5, 1.5) by placement record 1. Items as
# (record, placement record, group path, geometry).
BUILT_SHEET_ITEMS = [
    *[(1 + i, 0, [0], g) for i, g in enumerate(rectangle(1, 1, 41, 28.7))],
    (5, 0, [0], {"kind": "curve", "center": [14, 15, 0], "u": [0, 6, 0], "v": [-6, 0, 0], "start": 0,
                 "end": 2 * math.pi}),
    (6, 0, [0], {"kind": "curve", "center": [14, 15, 0], "u": [9, 0, 0], "v": [0, 9, 0], "start": 0, "end": math.pi}),
    *[(8 + i, 1, [7], g) for i, g in enumerate(rectangle(28.5, 1.5, 40.5, 5.5))],
    (12, 1, [7], {"kind": "text", "text": "PLENWICK", "position": [29.5, 3, 0], "direction": [1, 0, 0],
                  "up": [0, 1, 0], "raw_flags": 3}),
]


@pytest.mark.parametrize("major", [23, 24, 26, 28, 29, 31])
def test_built_sheet_is_bound_to_its_space_and_drawn_inside_it(testkit, major):
    result = json.loads(m.read_drawing(testkit.sheet_drawing(major), "sheet.idw"))
    assert result["sheets"]["status"] == "stored_order_unverified_state"
    (sheet,) = result["sheets"]["sheets"]
    assert (sheet["name"], sheet["status"], sheet["size_in_source_units"]) == (
        "Sheet:1", "bound_unverified_state", [42, 29.7])
    assert sheet["diagnostics"] == []
    assert result["preview"]["status"] == "experimental_partial"
    (space,) = result["preview"]["spaces"]
    assert space["segment_id"] == sheet["space_segment"]
    assert space["extent_candidate"] == [42, 29.7]
    assert [(b["placement_record"], b["target_record"]) for b in space["bindings"]] == [(0, 0), (1, 7)]
    assert space["omitted"] == [] and space["views"] == []

    got = [(it["record_ordinal"], it["placement_record"], it["group_path"],
            {k: v for k, v in it["geometry"].items() if k != "font"}) for it in space["items"]]
    assert got == BUILT_SHEET_ITEMS
    font = space["items"][-1]["geometry"]["font"]
    assert (font["family"], font["height_candidate"]) == ("Arial", 1.5)
    assert space["styles"][0]["visible"] and {it["style_index"] for it in space["items"]} == {0}

    svg = ET.fromstring(drawing_svg.sheet_svg(result, 0))
    assert svg.get("viewBox") == "0 0 42 29.7"
    assert svg.find(f"{SVG}title").text == "Sheet:1"
    drawn = list(svg.find(f"{SVG}g"))
    assert [e.tag[len(SVG):] for e in drawn] == ["polyline"] * 10 + ["text"]
    assert drawn[-1].text == "PLENWICK" and drawn[-1].get("font-size") == "1.5"
    assert outside_items(drawing_svg.sheet_space(result, 0)) == {}
