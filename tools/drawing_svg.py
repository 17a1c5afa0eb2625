"""Render one sheet of a drawing result (the JSON text of read_drawing) as SVG.

The display items of a sheet space are already in the sheet's stored
coordinates (y up); the SVG keeps those units, flips y once for the whole
sheet, and draws polylines, triangle sets, sampled curves, texts and placed
images with their interned styles. Items that the result does not draw
(hidden styles) are left out; images without decoded data are outlined.

    python tools/drawing_svg.py drawing.idw sheet.svg [--sheet N]

A sheet the result cannot draw (no such sheet, no built space for it, or no
sheet space at all) ends with one line on standard error saying why, with
the result's sheet and preview status, and exit status 2.
"""

from __future__ import annotations

import argparse
import base64
import json
import math
import sys
from dataclasses import dataclass
from pathlib import Path
from xml.sax.saxutils import escape, quoteattr

CURVE_SEGMENTS_PER_TURN = 96
DEFAULT_TEXT_HEIGHT = 3.5
# Lines without a width, or thinner than this share of the sheet's smaller
# side, are drawn this thin.
HAIRLINE_SHARE = 1 / 2000


@dataclass
class SheetSpace:
    """A sheet's display items with their styles and its extent."""

    name: str
    width: float
    height: float
    items: list
    styles: list


class SheetNotDrawn(ValueError):
    """The result holds nothing to draw for the sheet asked for."""


def sheet_space(result: dict, sheet: int = 0) -> SheetSpace:
    """The preview space bound to sheet number `sheet` (0-based), or the
    preview's space of that position when the sheet list is unavailable."""
    built = result["preview"]["spaces"]
    spaces = {s["segment_id"]: s for s in built}
    sheets = result["sheets"]["sheets"]
    if sheets:
        if not 0 <= sheet < len(sheets):
            raise SheetNotDrawn(f"sheet {sheet} is out of range: the drawing lists {len(sheets)} sheet(s)")
        entry = sheets[sheet]
        space = spaces.get(entry["space_segment"])
        if space is None:
            raise SheetNotDrawn(f"sheet {sheet} ({entry['name']!r}) has no built space")
        width, height = entry["size_in_source_units"] or space["extent_candidate"]
        name = entry["name"]
    else:
        if not built:
            raise SheetNotDrawn("the drawing has neither a sheet list nor a built sheet space")
        if not 0 <= sheet < len(built):
            raise SheetNotDrawn(f"sheet {sheet} is out of range: the drawing has no sheet list and "
                                f"{len(built)} built sheet space(s)")
        space = built[sheet]
        width, height = space["extent_candidate"]
        name = space["segment_id"]
    return SheetSpace(name, float(width), float(height), space["items"], space["styles"])


def curve_points(g: dict) -> list:
    """The curve centre + cos t * u + sin t * v sampled from start to end."""
    start, end = g["start"], g["end"]
    steps = max(2, math.ceil(abs(end - start) / (2 * math.pi) * CURVE_SEGMENTS_PER_TURN))
    c, u, v = g["center"], g["u"], g["v"]
    out = []
    for i in range(steps + 1):
        t = start + (end - start) * i / steps
        ct, st = math.cos(t), math.sin(t)
        out.append([c[k] + ct * u[k] + st * v[k] for k in range(3)])
    return out


def text_height(g: dict) -> float:
    font = g.get("font")
    if font and font.get("height_candidate"):
        return float(font["height_candidate"])
    return DEFAULT_TEXT_HEIGHT


def item_points(item: dict) -> list:
    """The points that bound an item's drawing (x, y, z)."""
    g = item["geometry"]
    kind = g["kind"]
    if kind == "polyline":
        return g["points"]
    if kind == "triangles":
        return g["vertices"]
    if kind == "curve":
        return curve_points(g)
    if kind == "text":
        return [g["position"]]
    if kind == "image":
        o, u, v = g["origin"], g["u"], g["v"]
        return [o, [o[k] + u[k] for k in range(3)], [o[k] + v[k] for k in range(3)],
                [o[k] + u[k] + v[k] for k in range(3)]]
    raise ValueError(f"unknown item kind {kind!r}")


def _num(x: float) -> str:
    return f"{x:.4f}".rstrip("0").rstrip(".") if math.isfinite(x) else "0"


def _colour(rgba) -> tuple:
    if not rgba:
        return "#000000", 1.0
    r, g, b, a = (min(255, max(0, round(c * 255))) for c in rgba)
    return f"#{r:02x}{g:02x}{b:02x}", a / 255


def _stroke(style: dict, hairline: float) -> str:
    colour, opacity = _colour(style.get("rgba"))
    width = style.get("width") or 0
    attrs = f'stroke="{colour}" stroke-width="{_num(max(width, hairline))}"'
    if opacity < 1:
        attrs += f' stroke-opacity="{_num(opacity)}"'
    dash = style.get("dash")
    if dash:
        attrs += f' stroke-dasharray="{" ".join(_num(max(d, 0.01)) for d in dash)}"'
    return attrs


def _path(points: list) -> str:
    return " ".join(f"{_num(p[0])},{_num(p[1])}" for p in points)


def _image_href(image: dict | None) -> str | None:
    if not image or not image.get("data"):
        return None
    encoded = base64.b64encode(bytes.fromhex(image["data"])).decode("ascii")
    return f"data:{image['mime_type']};base64,{encoded}"


def render_item(item: dict, style: dict, images: dict, hairline: float = 0.0) -> str:
    g = item["geometry"]
    kind = g["kind"]
    if not style.get("visible", True):
        return ""
    if kind == "polyline":
        return f'<polyline points="{_path(g["points"])}" fill="none" {_stroke(style, hairline)}/>'
    if kind == "curve":
        pts = curve_points(g)
        if g.get("filled"):
            colour, _ = _colour(style.get("rgba"))
            return f'<polygon points="{_path(pts)}" fill="{colour}" stroke="none"/>'
        return f'<polyline points="{_path(pts)}" fill="none" {_stroke(style, hairline)}/>'
    if kind == "triangles":
        colour, _ = _colour(style.get("rgba"))
        verts, idx = g["vertices"], g["indices"]
        d = " ".join(
            "M" + " L".join(f"{_num(verts[i][0])},{_num(verts[i][1])}" for i in idx[t:t + 3]) + " Z"
            for t in range(0, len(idx) - 2, 3))
        return f'<path d="{d}" fill="{colour}" stroke="none"/>'
    if kind == "text":
        p, d, up = g["position"], g["direction"], g["up"]
        colour, _ = _colour(style.get("rgba"))
        h = text_height(g)
        # Glyphs are drawn y-down; map their x to the direction and their
        # down to minus the up vector, inside the sheet's y-up frame.
        matrix = " ".join(_num(x) for x in (d[0], d[1], -up[0], -up[1], p[0], p[1]))
        return (f'<text transform="matrix({matrix})" font-size="{_num(h)}" font-family="sans-serif" '
                f'fill="{colour}">{escape(g["text"])}</text>')
    if kind == "image":
        o, u, v = g["origin"], g["u"], g["v"]
        matrix = " ".join(_num(x) for x in (u[0], u[1], v[0], v[1], o[0], o[1]))
        href = _image_href(images.get(g["reference"]))
        if href is None:
            return (f'<rect transform="matrix({matrix})" width="1" height="1" fill="none" stroke="#999999" '
                    f'stroke-width="0.002" stroke-dasharray="0.02 0.02"/>')
        return (f'<image transform="matrix({matrix})" width="1" height="1" preserveAspectRatio="none" '
                f'href={quoteattr(href)}/>')
    raise ValueError(f"unknown item kind {kind!r}")


def sheet_svg(result: dict, sheet: int = 0) -> str:
    """The SVG text of one sheet: a white page of the sheet's extent with its
    display items in stored order (later items on top)."""
    space = sheet_space(result, sheet)
    images = {image["reference"]: image for image in result["images"]}
    w, h = space.width, space.height
    hairline = min(w, h) * HAIRLINE_SHARE
    body = []
    for item in space.items:
        drawn = render_item(item, space.styles[item["style_index"]], images, hairline)
        if drawn:
            body.append(drawn)
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {_num(w)} {_num(h)}" '
        f'width="{_num(w)}mm" height="{_num(h)}mm">',
        f"<title>{escape(space.name)}</title>",
        f'<rect width="{_num(w)}" height="{_num(h)}" fill="white"/>',
        f'<g transform="matrix(1 0 0 -1 0 {_num(h)})" stroke-linecap="round" stroke-linejoin="round">',
        *body,
        "</g>",
        "</svg>",
        "",
    ])


def main(argv: list | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("drawing", type=Path, help="an .idw file, or a saved read_drawing JSON result")
    parser.add_argument("svg", type=Path)
    parser.add_argument("--sheet", type=int, default=0, help="0-based sheet number")
    args = parser.parse_args(argv)
    data = args.drawing.read_bytes()
    if data[:1] == b"{":
        result = json.loads(data)
    else:
        import plenwick._plenwick as m

        result = json.loads(m.read_drawing(data, str(args.drawing)))
    try:
        svg = sheet_svg(result, args.sheet)
    except SheetNotDrawn as why:
        print(f"{args.drawing}: cannot draw: {why} (sheets {result['sheets']['status']}, "
              f"preview {result['preview']['status']})", file=sys.stderr)
        return 2
    args.svg.write_text(svg, encoding="utf-8")
    print(args.svg)
    return 0


if __name__ == "__main__":
    sys.exit(main())
