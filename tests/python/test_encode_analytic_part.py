"""encode_analytic_part: the specification reader's and the writer's checks
as the Python caller meets them, over the example specifications."""
import json
import re
from pathlib import Path

import pytest

from plenwick import _plenwick as m

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
NAMES = ["box.json", "cylinder.json", "plate_with_hole.json", "l_bracket.json"]


def example(name="box.json"):
    return json.loads((EXAMPLES / name).read_text(encoding="utf-8"))


@pytest.mark.parametrize("name", NAMES)
def test_examples_write_a_compound_file(name):
    data = m.encode_analytic_part((EXAMPLES / name).read_text(encoding="utf-8"))
    assert isinstance(data, bytes)
    assert data[:8] == bytes.fromhex("d0cf11e0a1b11ae1")
    assert len(data) % 512 == 0


def nested(depth):
    return "[" * depth + "]" * depth


def edit(path, value):
    document = example()
    target = document
    for key in path[:-1]:
        target = target[key]
    target[path[-1]] = value
    return json.dumps(document)


def drop(path):
    document = example()
    target = document
    for key in path[:-1]:
        target = target[key]
    del target[path[-1]]
    return json.dumps(document)


READER_CASES = [
    ("wrong type", edit(["solid", "tolerance_mm"], "small"), 'invalid type: string "small", expected f64'),
    ("missing key", drop(["metadata", "title"]), "missing field `title`"),
    ("null", edit(["display", "bounds_mm"], None), "invalid type: null, expected an array of length 6"),
    ("out of range", json.dumps(example()).replace('"tolerance_mm": 1e-06', '"tolerance_mm": 1e999'),
     "number out of range"),
    ("NaN", json.dumps(example()).replace('"tolerance_mm": 1e-06', '"tolerance_mm": NaN'), "expected value"),
    ("array of the wrong length", edit(["display", "bounds_mm"], [0, 0, 0, 1, 1]),
     "invalid length 5, expected an array of length 6"),
    ("index out of range", edit(["solid", "edges", 0, "vertices"], [-1, 0]),
     "invalid value: integer `-1`, expected usize"),
    ("deep nesting in a curve",
     json.dumps(example()).replace('"origin": [0.0, 0.0, 0.0], "direction"', f'"origin": {nested(200)}, "direction"', 1),
     "recursion limit exceeded"),
    ("unknown key", edit(["extra"], 1),
     "unknown field `extra`, expected one of `profile`, `solid`, `display`, `metadata`"),
    ("empty text", "", "EOF while parsing a value"),
]


@pytest.mark.parametrize("name, text, message", READER_CASES, ids=[c[0] for c in READER_CASES])
def test_malformed_specifications_raise_the_reader_text(name, text, message):
    with pytest.raises(ValueError) as info:
        m.encode_analytic_part(text)
    text_of = str(info.value)
    assert text_of.startswith("invalid semantic part: " + message + " at line "), text_of


WRITER_CASES = [
    ("profile", ["profile"], "inventor-ipt-rse31-metric-analytic-base-feature-v2", "unsupported analytic writer profile"),
    ("name over 255 units", ["metadata", "document_name"], "\U0001F600" * 128,
     "metadata must be at most 255 UTF-16 units, without NUL; names must be nonempty"),
    ("NUL in a name", ["metadata", "body_name"], "a\u0000b",
     "metadata must be at most 255 UTF-16 units, without NUL; names must be nonempty"),
    ("tolerance", ["solid", "tolerance_mm"], 0.0001, "analytic topology/tolerance budget exceeded"),
    ("no faces", ["solid", "faces"], [], "analytic topology/tolerance budget exceeded"),
    ("flat display", ["display", "bounds_mm"], [0, 0, 0, 40, 20, 0], "display topology/bounds differs"),
]


@pytest.mark.parametrize("name, path, value, message", WRITER_CASES, ids=[c[0] for c in WRITER_CASES])
def test_writer_checks_raise_their_text_without_prefix(name, path, value, message):
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        m.encode_analytic_part(edit(path, value))


def test_display_that_does_not_match_the_solid():
    document = example()
    document["display"]["faces"][0]["triangles"][0] = [0, 1, 1]
    with pytest.raises(ValueError, match="^invalid display mesh/budget$"):
        m.encode_analytic_part(json.dumps(document))
    document = example()
    document["display"]["edges"][3]["points_mm"] = document["display"]["edges"][3]["points_mm"][:1]
    with pytest.raises(ValueError, match="^invalid display edge/budget$"):
        m.encode_analytic_part(json.dumps(document))
    # The solid is authored first: its own texts come before the display's.
    document = example()
    document["solid"]["vertices_mm"][0] = [-1.0, 0.0, 0.0]
    document["display"]["faces"].pop()
    with pytest.raises(ValueError, match="^edge parameter does not meet vertex$"):
        m.encode_analytic_part(json.dumps(document))


def test_specification_must_be_text():
    with pytest.raises(TypeError):
        m.encode_analytic_part(json.dumps(example()).encode())


def dense_face(document, vertices):
    """Face 0 of the box (its bottom, z = 0) meshed with `vertices` points on a line and one triangle."""
    face = document["display"]["faces"][0]
    face["vertices_mm"] = [[40.0 * i / vertices, 10.0, 0.0] for i in range(vertices)]
    face["normals"] = [[0.0, 0.0, -1.0]] * vertices
    face["uv"] = [[0.0, 0.0]] * vertices
    face["triangles"] = [[0, 1, 2]]
    return document


def test_a_display_record_over_the_record_budget():
    # The display passes its own budgets, but the graphics record of a face
    # this dense is longer than a record may be.
    with pytest.raises(ValueError, match="^record encoding budget exceeded$"):
        m.encode_analytic_part(json.dumps(dense_face(example(), 200000)))
    data = m.encode_analytic_part(json.dumps(dense_face(example(), 1000)))
    assert isinstance(data, bytes)
