"""A short tour of plenwick: write a new part from an example specification
and read it back, write two parts and an assembly of them into a temporary
folder and resolve it there, inspect a part document built by the project's own
fixture builder, read the stored solid model of a part that carries one,
inspect the occurrences of a built assembly, read a built drawing and draw
a sheet as SVG, and show the module's surface and default budgets."""

import json
import os
import sys
import tempfile
from collections import Counter
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, os.environ.get("PLENWICK_TESTKIT_PATH", str(ROOT / "build" / "native" / "python")))
sys.path.insert(0, str(ROOT / "tools"))

import _testkit  # noqa: E402  (the fixture builder; tests and demo only)

import plenwick._plenwick as m  # noqa: E402
import drawing_svg  # noqa: E402  (tools/drawing_svg.py)

SVG_OUT = ROOT / "build" / "demo"


def summary(result: dict) -> None:
    document = result["document"]
    identification = document["identification"]
    print(f"  kind            {result['kind']} ({identification['status']} by {identification['basis']})")
    print(f"  root CLSID      {result['root_clsid']}")
    print(f"  streams         {len(result['streams'])}")
    for pset in document["property_sets"]:
        for prop in pset["properties"]:
            if prop["semantic_name"]:
                print(f"  {prop['semantic_name']:15} {prop['value']['value']}")
    for thumb in document["thumbnails"]:
        print(f"  thumbnail       {thumb['width']}x{thumb['height']} PNG")
    for db in document["databases"]:
        print(f"  database        {db['stream']} schema {db['schema']} ({db['status']}) {db['name']!r}")
    for segment in document["segments"]:
        print(f"  segment         {segment['name']:16} {segment['kind']:20} major {segment['major']} id {segment['id']}")
    print(f"  stages          {document['stages']}")
    for d in document["diagnostics"]:
        print(f"  {d['severity']:7} {d['code']}: {d['message']}")


def read_stored_model() -> None:
    # One kernel carrier in the part's B-rep segment: a small solid at the
    # (segment major 31, SAB 23200) stored-table profile.
    data = _testkit.build_document(kind="part", title="Disc", kernels=[{}])
    text, model, sab = m.read(data, "demo-disc.ipt")
    result = json.loads(text)
    selection = result["geometry"]["selection"]
    print(f"\nread() of a {len(data)}-byte part with a stored kernel -> status {result['status']}, "
          f"selection {selection['status']} ({selection['basis']}), {len(sab)} bytes of SAB")
    carrier = result["carrier"]
    print(f"  carrier         {carrier['stream']} record {carrier['record_ordinal']}, "
          f"segment major {carrier['segment_major']}, SAB {carrier['save_version']}")
    analysis = result["model_analysis"]
    print(f"  analysis        {analysis['active_records']} records, {analysis['typed_records']} typed, "
          f"{len(analysis['bodies'])} body, complete traversal {analysis['complete_traversal']}")
    if model is None:
        print("  no model came back")
        return
    print(f"  model           {type(model).__module__}.{type(model).__name__}, "
          f"{len(model.entities)} entities, label {model.metadata.format_label}")
    for kind, count in sorted(Counter(type(e).__name__ for e in model.entities).items()):
        print(f"    {kind:24} {count}")


def inspect_built_assembly() -> None:
    # Three occurrences of one referenced part, each bound to its identity
    # and placement records; the third is turned a quarter about z.
    data = _testkit.build_assembly(occurrences=3)
    result = json.loads(m.inspect_assembly(data, "demo-frame.iam"))
    ufrx = result["ufrx"]
    print(f"\ninspect_assembly() of a {len(data)}-byte assembly -> status {result['status']}, "
          f"/UFRxDoc {ufrx['status']} (schema {ufrx['schema']}), {len(result['diagnostics'])} warnings")
    for reference in ufrx["references"]:
        print(f"  reference {reference['reference_id']}     {reference['path']} "
              f"({reference['occurrence_count']} occurrences)")
    for occurrence in result["occurrences"]:
        matrix = occurrence["local_transform_mm"]
        where = [row[3] for row in matrix[:3]] if matrix else None
        print(f"  occurrence {occurrence['occurrence_id']}    {occurrence['name']:10} {occurrence['status']:9} "
              f"at {where} mm, x axis {[row[0] for row in matrix[:3]] if matrix else None}")


def drawing_summary(result: dict) -> None:
    sheets, preview = result["sheets"], result["preview"]
    print(f"  sheets          {sheets['status']}: {[s['name'] for s in sheets['sheets']]}")
    print(f"  preview         {preview['status']}, {len(preview['spaces'])} sheet spaces, units {preview['units']}")
    for space in preview["spaces"]:
        kinds = Counter(item["geometry"]["kind"] for item in space["items"])
        print(f"  space           {space['segment_id']} {space['extent_candidate']}: {dict(kinds)}, "
              f"{len(space['styles'])} styles, {len(space['views'])} views, {len(space['omitted'])} omitted")
    for image in result["images"]:
        print(f"  image           {image['reference']:#x} {image['status']} {image['mime_type']} "
              f"{image['width']}x{image['height']} {image['diagnostic'] or ''}")
    codes = Counter(d["code"] for d in result["diagnostics"])
    print(f"  diagnostics     {dict(codes) or 'none'}")


def read_drawing_to_svg() -> None:
    # A built drawing of one sheet: the document's sheet list names it, its
    # sheet space refers back to it, binds a border group of the display list
    # and places a title block group near its lower right corner.
    data = _testkit.sheet_drawing(28)
    text = m.read_drawing(data, "demo-sheet.idw")
    result = json.loads(text)
    print(f"\nread_drawing() of a {len(data)}-byte built drawing -> {len(text)} bytes of JSON:")
    drawing_summary(result)
    SVG_OUT.mkdir(parents=True, exist_ok=True)
    out = SVG_OUT / "drawing_sheet.svg"
    out.write_text(drawing_svg.sheet_svg(result, 0), encoding="utf-8")
    sheet = result["sheets"]["sheets"][0]
    print(f"  sheet {sheet['name']!r} ({sheet['size_in_source_units'][0]} x {sheet['size_in_source_units'][1]}) "
          f"written to {out}")


def write_example_part(name: str = "plate_with_hole.json") -> None:
    # A part written from a semantic specification, then read back: the
    # stored solid, the title and part number, and the segment database.
    specification = (ROOT / "examples" / name).read_text(encoding="utf-8")
    spec = json.loads(specification)
    data = m.encode_analytic_part(specification)
    solid = spec["solid"]
    print(f"encode_analytic_part(examples/{name}) -> {len(data)}-byte part document from "
          f"{len(solid['faces'])} faces, {len(solid['edges'])} edges and {len(solid['vertices_mm'])} vertices")
    text, model, sab = m.read(data, name.replace(".json", ".ipt"))
    result = json.loads(text)
    carrier = result["carrier"]
    print(f"read() -> status {result['status']}, segment major {carrier['segment_major']}, "
          f"SAB {carrier['save_version']} ({len(sab)} bytes)")
    summary(result)
    if model is None:
        print("  no model came back")
        return
    kinds = Counter(type(e).__name__ for e in model.entities)
    print(f"  model           {kinds['BodyEntity']} body, {kinds['FaceEntity']} faces, "
          f"{kinds['EdgeEntity']} edges, {kinds['VertexEntity']} vertices")
    points = [e.position for e in model.entities if type(e).__name__ == "PointEntity"]
    low = [min(getattr(p, a) for p in points) for a in "xyz"]
    high = [max(getattr(p, a) for p in points) for a in "xyz"]
    print(f"  vertices span   {low} to {high} cm "
          f"(the specification's {spec['display']['bounds_mm']} mm)")
    print()


def write_and_resolve_assembly() -> None:
    # Two parts and an assembly placing one of them twice and the other once,
    # written side by side, then resolved from disk.
    with tempfile.TemporaryDirectory() as folder:
        parts = []
        for name, example in (("Box.ipt", "box.json"), ("Bracket.ipt", "l_bracket.json")):
            data = m.encode_analytic_part((ROOT / "examples" / example).read_text(encoding="utf-8"))
            (Path(folder) / name).write_bytes(data)
            parts.append((name, data))
            bound = json.loads(m.inspect_authored_part(data, name))
            print(f"inspect_authored_part({name}) -> {bound['display_name']!r}, {bound['bytes']} bytes, "
                  f"bounds {bound['bounds_cm']} cm")
        spec = {"name": "Demo assembly", "part_number": "DA-1",
                "occurrences": [{"part": 0, "name": "Box:1"}, {"part": 1, "name": "Bracket:1"},
                                {"part": 0, "name": "Box:2"}]}
        data, report = m.encode_fixed_assembly(json.dumps(spec), parts)
        path = Path(folder) / "Demo.iam"
        path.write_bytes(data)
        report = json.loads(report)
        print(f"encode_fixed_assembly() -> {len(data)}-byte assembly, {len(report['definitions'])} definitions, "
              f"{len(report['occurrences'])} occurrences, document {report['document_id']}")
        resolved = json.loads(m.resolve_assembly(str(path), [folder]))
        print(f"resolve_assembly() -> structure {resolved['structure_status']}, "
              f"{len(resolved['definitions'])} definitions, {len(resolved['instances'])} instances")
        for instance in resolved["instances"]:
            print(f"  instance {instance['path']}  {instance['resolution']}")
    print()


def main() -> None:
    write_example_part()
    write_and_resolve_assembly()
    data = _testkit.build_document(kind="part", title="Mounting bracket", author="plenwick demo",
                                   part_number="MB-1042")
    text = m.inspect(data, "demo-bracket.ipt")
    print(f"inspect() of a {len(data)}-byte part document built by the fixture builder "
          f"-> {len(text)} bytes of JSON:")
    summary(json.loads(text))

    read_stored_model()
    inspect_built_assembly()
    read_drawing_to_svg()

    print("\nplenwick._plenwick exports:")
    for name in m.__all__:
        value = getattr(m, name)
        print(f"  {name}{value.__text_signature__}" if callable(value) else f"  {name} = {value}")
    print("\ndefault limits:", m.default_limits())
    print("default drawing limits:", m.default_drawing_limits())


if __name__ == "__main__":
    main()
