#!/usr/bin/env python3
"""Writes the example part specifications next to this script.

  examples/make_examples.py

Each example is a prism (a planar profile extruded along z) or a cylinder,
described the way encode_analytic_part reads it: the exact solid (vertices,
line and circle edges, planar and cylindrical faces with their loops) and a
display mesh with one triangle mesh per face and one polyline per edge. To
write a new part, copy one of the JSON files and change it, or add a
function here.

Orientation conventions: a face's loops run counter-clockwise about its
outward normal (inner loops clockwise); an edge use is reversed when the
loop runs against the edge's direction. Every edge is used exactly twice
with opposite senses, the sense of a use being its reversed flag, flipped
when its face is reversed. A planar face's surface normal is its outward
normal (`reversed` false); a hole's cylindrical face has its surface axis
along +z and is `reversed`, since the material lies outside the cylinder,
so its uses are stated as for the surface.
"""
import json
import math
from pathlib import Path

HERE = Path(__file__).resolve().parent
PROFILE = "inventor-ipt-rse31-metric-analytic-base-feature-v21"
SEGMENTS = 16  # polyline and mesh segments of a full circle


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


def bounds(points):
    return [min(p[i] for p in points) for i in range(3)] + [max(p[i] for p in points) for i in range(3)]


def clean(v):
    return 0.0 if abs(v) < 1e-12 else round(v, 12)


class Part:
    def __init__(self):
        self.vertices, self.edges, self.faces = [], [], []
        self.edge_polylines, self.face_meshes = [], []

    def vertex(self, p):
        self.vertices.append([clean(c) for c in p])
        return len(self.vertices) - 1

    def line(self, a, b):
        pa, pb = self.vertices[a], self.vertices[b]
        self.edges.append({"vertices": [a, b], "parameters": [0.0, clean(math.dist(pa, pb))],
                           "curve": {"kind": "line", "origin": pa, "direction": [clean(c) for c in unit(sub(pb, pa))]}})
        self.edge_polylines.append([pa, pb])
        return len(self.edges) - 1

    def circle(self, v, center, radius):
        """A closed circle about +z starting and ending at vertex v (angle 0)."""
        self.edges.append({"vertices": [v, v], "parameters": [0.0, 2 * math.pi],
                           "curve": {"kind": "ellipse", "center": center, "normal": [0.0, 0.0, 1.0],
                                     "major_axis": [radius, 0.0, 0.0], "ratio": 1.0}})
        self.edge_polylines.append([circle_point(center, radius, k) for k in range(SEGMENTS + 1)])
        return len(self.edges) - 1

    def plane_face(self, origin, normal, u_direction, loops, mesh):
        self.faces.append({"surface": {"kind": "plane", "origin": origin, "normal": normal,
                                       "u_direction": u_direction},
                           "reversed": False, "loops": loops})
        self.face_meshes.append(mesh)

    def cylinder_face(self, center, radius, reversed_, loops, mesh):
        self.faces.append({"surface": {"kind": "cylinder", "center": center, "axis": [0.0, 0.0, 1.0],
                                       "x_direction": [1.0, 0.0, 0.0], "radius": radius},
                           "reversed": reversed_, "loops": loops})
        self.face_meshes.append(mesh)

    def document(self, names):
        faces = []
        for points, normals, uv, triangles in self.face_meshes:
            faces.append({"bounds_mm": bounds(points), "vertices_mm": points, "normals": normals, "uv": uv,
                          "triangles": triangles})
        edges = [{"bounds_mm": bounds(p), "points_mm": p} for p in self.edge_polylines]
        everything = [p for m in self.face_meshes for p in m[0]] + [p for e in self.edge_polylines for p in e]
        document_name, feature_name, body_name, title, part_number = names
        return {
            "profile": PROFILE,
            "solid": {"vertices_mm": self.vertices, "edges": self.edges, "faces": self.faces,
                      "tolerance_mm": 0.000001},
            "display": {"bounds_mm": bounds(everything), "faces": faces, "edges": edges},
            "metadata": {"document_name": document_name, "feature_name": feature_name, "body_name": body_name,
                         "title": title, "part_number": part_number},
        }


def circle_point(center, radius, k):
    t = 2 * math.pi * k / SEGMENTS
    return [clean(center[0] + radius * math.cos(t)), clean(center[1] + radius * math.sin(t)), center[2]]


def flat_mesh(points, triangles, normal, flip):
    """A planar mesh; uv are the x and y coordinates."""
    tris = [[t[0], t[2], t[1]] for t in triangles] if flip else triangles
    return (points, [normal] * len(points), [[p[0], p[1]] for p in points], tris)


def prism(profile, z0, z1, holes=()):
    """Extrudes a counter-clockwise polygon (optionally with circular holes) from z0 to z1."""
    part = Part()
    n = len(profile)
    bottom = [part.vertex([x, y, z0]) for x, y in profile]
    top = [part.vertex([x, y, z1]) for x, y in profile]
    e_bottom = [part.line(bottom[i], bottom[(i + 1) % n]) for i in range(n)]
    e_top = [part.line(top[i], top[(i + 1) % n]) for i in range(n)]
    e_side = [part.line(bottom[i], top[i]) for i in range(n)]
    hole_edges = []
    for cx, cy, r in holes:
        vb = part.vertex([cx + r, cy, z0])
        vt = part.vertex([cx + r, cy, z1])
        hole_edges.append((part.circle(vb, [cx, cy, z0], r), part.circle(vt, [cx, cy, z1], r), (cx, cy, r)))

    cap_points, cap_triangles = cap_mesh(profile, holes)
    bottom_loops = [[[e, True] for e in reversed(e_bottom)]] + [[[cb, False]] for cb, _, _ in hole_edges]
    part.plane_face([0.0, 0.0, z0], [0.0, 0.0, -1.0], [1.0, 0.0, 0.0], bottom_loops,
                    flat_mesh([[x, y, z0] for x, y in cap_points], cap_triangles, [0.0, 0.0, -1.0], True))
    top_loops = [[[e, False] for e in e_top]] + [[[ct, True]] for _, ct, _ in hole_edges]
    part.plane_face([0.0, 0.0, z1], [0.0, 0.0, 1.0], [1.0, 0.0, 0.0], top_loops,
                    flat_mesh([[x, y, z1] for x, y in cap_points], cap_triangles, [0.0, 0.0, 1.0], False))
    for i in range(n):
        a, b = profile[i], profile[(i + 1) % n]
        direction = unit([b[0] - a[0], b[1] - a[1], 0.0])
        normal = [clean(direction[1]), clean(-direction[0]), 0.0]
        loop = [[e_bottom[i], False], [e_side[(i + 1) % n], False], [e_top[i], True], [e_side[i], True]]
        quad = [[a[0], a[1], z0], [b[0], b[1], z0], [b[0], b[1], z1], [a[0], a[1], z1]]
        length = math.dist(a, b)
        mesh = (quad, [normal] * 4, [[0.0, 0.0], [clean(length), 0.0], [clean(length), z1 - z0], [0.0, z1 - z0]],
                [[0, 1, 2], [0, 2, 3]])
        part.plane_face([a[0], a[1], z0], normal, [clean(c) for c in direction], [loop], mesh)
    for cb, ct, (cx, cy, r) in hole_edges:
        part.cylinder_face([cx, cy, z0], r, True, [[[cb, False]], [[ct, True]]],
                           wall_mesh((cx, cy), r, z0, z1, inward=True))
    return part


def cap_mesh(profile, holes):
    """Triangles of a cap: a fan from the first vertex, or a rectangle around one centred hole."""
    if not holes:
        return list(profile), [[0, i, i + 1] for i in range(1, len(profile) - 1)]
    (cx, cy, r), = holes
    assert len(profile) == 4
    # Corners at 45, 135, 225 and 315 degrees around the hole; circle points every 22.5 degrees.
    corners = [profile[2], profile[3], profile[0], profile[1]]
    circle = [circle_point([cx, cy, 0.0], r, k)[:2] for k in range(SEGMENTS)]
    points = corners + circle
    triangles = []
    for j in range(4):
        for k in range(4 * j, 4 * j + 4):
            triangles.append([j, 4 + k, 4 + (k + 1) % SEGMENTS])
        triangles.append([j, 4 + (4 * j + 4) % SEGMENTS, (j + 1) % 4])
    return points, triangles


def wall_mesh(center, radius, z0, z1, inward):
    points, normals, uv, triangles = [], [], [], []
    for k in range(SEGMENTS + 1):
        t = 2 * math.pi * k / SEGMENTS
        normal = [clean(math.cos(t)), clean(math.sin(t)), 0.0]
        if inward:
            normal = [-normal[0] + 0.0, -normal[1] + 0.0, 0.0]
        for z in (z0, z1):
            points.append(circle_point([center[0], center[1], z], radius, k))
            normals.append(normal)
            uv.append([clean(t), z])
    for k in range(SEGMENTS):
        a, b, c, d = 2 * k, 2 * k + 2, 2 * k + 3, 2 * k + 1
        triangles += [[a, c, b], [a, d, c]] if inward else [[a, b, c], [a, c, d]]
    return points, normals, uv, triangles


def disc_mesh(center, radius, normal):
    points = [list(center)] + [circle_point(center, radius, k) for k in range(SEGMENTS)]
    triangles = [[0, 1 + k, 1 + (k + 1) % SEGMENTS] for k in range(SEGMENTS)]
    return flat_mesh(points, triangles, normal, normal[2] < 0)


def cylinder(radius, height, center=(0.0, 0.0, 0.0)):
    """A cylinder about +z standing on `center`."""
    cx, cy, z0 = center
    z1 = z0 + height
    part = Part()
    vb = part.vertex([cx + radius, cy, z0])
    vt = part.vertex([cx + radius, cy, z1])
    cb = part.circle(vb, [cx, cy, z0], radius)
    ct = part.circle(vt, [cx, cy, z1], radius)
    part.plane_face([cx, cy, z0], [0.0, 0.0, -1.0], [1.0, 0.0, 0.0], [[[cb, True]]],
                    disc_mesh([cx, cy, z0], radius, [0.0, 0.0, -1.0]))
    part.plane_face([cx, cy, z1], [0.0, 0.0, 1.0], [1.0, 0.0, 0.0], [[[ct, False]]],
                    disc_mesh([cx, cy, z1], radius, [0.0, 0.0, 1.0]))
    part.cylinder_face([cx, cy, z0], radius, False, [[[cb, False]], [[ct, True]]],
                       wall_mesh((cx, cy), radius, z0, z1, inward=False))
    return part


def slanted_cylinder(radius, height, degrees):
    """A cylinder about +z whose top is cut by a plane tilted about y: the top
    rim is an ellipse of ratio cos(angle) through (radius, 0, height + radius tan(angle))."""
    a = math.radians(degrees)
    c, s, t = math.cos(a), math.sin(a), math.tan(a)
    normal = [clean(-s), 0.0, clean(c)]
    part = Part()
    vb = part.vertex([radius, 0.0, 0.0])
    vt = part.vertex([radius, 0.0, height + radius * t])
    cb = part.circle(vb, [0.0, 0.0, 0.0], radius)
    rim = [[clean(radius * math.cos(u)), clean(radius * math.sin(u)), clean(height + radius * math.cos(u) * t)]
           for u in (2 * math.pi * k / SEGMENTS for k in range(SEGMENTS + 1))]
    part.edges.append({"vertices": [vt, vt], "parameters": [0.0, 2 * math.pi],
                       "curve": {"kind": "ellipse", "center": [0.0, 0.0, height], "normal": normal,
                                 "major_axis": [radius, 0.0, clean(radius * t)], "ratio": clean(c)}})
    part.edge_polylines.append(rim)
    ct = len(part.edges) - 1
    part.plane_face([0.0, 0.0, 0.0], [0.0, 0.0, -1.0], [1.0, 0.0, 0.0], [[[cb, True]]],
                    disc_mesh([0.0, 0.0, 0.0], radius, [0.0, 0.0, -1.0]))
    top = [[0.0, 0.0, height]] + rim[:SEGMENTS]
    top_triangles = [[0, 1 + k, 1 + (k + 1) % SEGMENTS] for k in range(SEGMENTS)]
    part.plane_face([0.0, 0.0, height], normal, [clean(c), 0.0, clean(s)], [[[ct, False]]],
                    (top, [normal] * len(top), [[p[0], p[1]] for p in top], top_triangles))
    points, normals, uv, triangles = wall_mesh((0.0, 0.0), radius, 0.0, height, inward=False)
    for k in range(SEGMENTS + 1):
        points[2 * k + 1] = rim[k]
    part.cylinder_face([0.0, 0.0, 0.0], radius, False, [[[cb, False]], [[ct, True]]], (points, normals, uv, triangles))
    return part


def dump(value, indent=0):
    """JSON with records on their own lines and number arrays kept on one line."""
    pad = "  " * indent
    if isinstance(value, dict):
        items = [f'{pad}  {json.dumps(k)}: {dump(v, indent + 1)}' for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list) and value and any(isinstance(v, (dict, list)) for v in value):
        if all(isinstance(v, list) and not any(isinstance(x, (dict, list)) for x in v) for v in value):
            return "[" + ", ".join(json.dumps(v) for v in value) + "]"
        items = [pad + "  " + dump(v, indent + 1) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    return json.dumps(value)


EXAMPLES = {
    "box.json": lambda: prism([(0.0, 0.0), (40.0, 0.0), (40.0, 20.0), (0.0, 20.0)], 0.0, 10.0).document(
        ("Box", "Extrusion1", "Solid1", "Box 40 x 20 x 10", "BOX-40-20-10")),
    "cylinder.json": lambda: cylinder(12.5, 30.0).document(
        ("Cylinder", "Extrusion1", "Solid1", "Cylinder 25 x 30", "CYL-25-30")),
    "plate_with_hole.json": lambda: prism([(-30.0, -20.0), (30.0, -20.0), (30.0, 20.0), (-30.0, 20.0)], 0.0, 5.0,
                                          holes=[(0.0, 0.0, 6.0)]).document(
        ("Plate", "Extrusion1", "Solid1", "Plate 60 x 40 x 5 with a 12 mm hole", "PLATE-60-40-5")),
    "l_bracket.json": lambda: prism([(0.0, 0.0), (50.0, 0.0), (50.0, 8.0), (8.0, 8.0), (8.0, 40.0), (0.0, 40.0)],
                                    0.0, 25.0).document(
        ("Bracket", "Extrusion1", "Solid1", "L bracket 50 x 40 x 25", "BRKT-50-40-25")),
}


def main():
    for name, make in EXAMPLES.items():
        (HERE / name).write_text(dump(make()) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
