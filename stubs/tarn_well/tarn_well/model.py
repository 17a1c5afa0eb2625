"""Solid-model objects: a stand-in for the outside model package.

plenwick builds these objects positionally when ``read`` returns a stored
solid model. Only the class names, their arities and what each position
holds matter to plenwick; the field names here are this stand-in's own.
Every constructor checks the types of what it is given, so that the tests
notice a wrong value at the position where it was passed.
"""

from __future__ import annotations

import enum
from dataclasses import dataclass, fields
from typing import Optional, Tuple

MODEL_API_VERSION = 2

_Optional = type(None)


def _check(obj) -> None:
    for f in fields(obj):
        expected = _TYPES[type(obj).__name__][f.name]
        value = getattr(obj, f.name)
        # bool is an int to isinstance; a flag where a number belongs is still wrong.
        if not isinstance(value, expected) or (isinstance(value, bool) and bool not in expected):
            raise TypeError(
                f"{type(obj).__name__}.{f.name}: expected {expected}, got {type(value).__name__}"
            )


def _check_items(obj, name: str, kind, count: Optional[int] = None) -> None:
    items = getattr(obj, name)
    if count is not None and len(items) != count:
        raise TypeError(f"{type(obj).__name__}.{name}: expected {count} items, got {len(items)}")
    for item in items:
        if not isinstance(item, kind) or (isinstance(item, bool) and kind is int):
            raise TypeError(f"{type(obj).__name__}.{name}: unexpected {type(item).__name__}")


class AcisContainer(enum.Enum):
    sat = "sat"
    sab = "sab"
    asm_sab = "asm_sab"


@dataclass(frozen=True)
class EntityRef:
    index: int

    def __post_init__(self):
        _check(self)

    @property
    def is_null(self) -> bool:
        return self.index == -1


@dataclass(frozen=True)
class Vec3:
    x: float
    y: float
    z: float

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class ParameterRange:
    start: Optional[float]
    end: Optional[float]

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class SourceSpan:
    domain: str
    start: int
    end: int

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class CountedString:
    text: str
    count: int

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class SatRecord:
    first_text: str
    second_text: str
    integer: Optional[int]
    first_count: int
    second_count: int

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class AcisDiagnostic:
    code: str
    message: str
    target: Optional[int]
    span: Optional[SourceSpan]

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class AcisMetadata:
    units_scale: Optional[float]
    resabs: Optional[float]
    resnor: Optional[float]
    container: Optional[AcisContainer]
    save_version: Optional[int]
    product_id: Optional[str]
    kernel_version: Optional[str]
    date: Optional[str]
    format_label: Optional[str]

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class RawEntity:
    index: int
    type_name: str
    attribute: EntityRef
    entity_id: Optional[int]
    fields: tuple
    text_record: Optional[SatRecord]
    span: Optional[SourceSpan]
    bytes: Optional[bytes]

    def __post_init__(self):
        _check(self)
        _check_items(self, "fields", (EntityRef, CountedString, int, float, str, bytes))


@dataclass(frozen=True)
class BodyEntity:
    raw: RawEntity
    pattern: EntityRef
    lump: EntityRef
    wire: EntityRef
    transform: EntityRef

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class LumpEntity:
    raw: RawEntity
    pattern: EntityRef
    next_lump: EntityRef
    shell: EntityRef
    body: EntityRef

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class ShellEntity:
    raw: RawEntity
    pattern: EntityRef
    next_shell: EntityRef
    subshell: EntityRef
    face: EntityRef
    wire: EntityRef
    lump: EntityRef

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class FaceEntity:
    raw: RawEntity
    pattern: EntityRef
    next_face: EntityRef
    loop: EntityRef
    shell: EntityRef
    field5: EntityRef
    surface: EntityRef
    sense: bool
    double_sided: bool
    containment: Optional[bool]

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class LoopEntity:
    raw: RawEntity
    pattern: EntityRef
    next_loop: EntityRef
    coedge: EntityRef
    face: EntityRef

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class CoedgeEntity:
    raw: RawEntity
    pattern: EntityRef
    next_coedge: EntityRef
    previous_coedge: EntityRef
    partner_coedge: EntityRef
    edge: EntityRef
    sense: bool
    loop: EntityRef
    pcurve: EntityRef

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class EdgeEntity:
    raw: RawEntity
    pattern: EntityRef
    start_vertex: EntityRef
    start_parameter: Optional[float]
    end_vertex: EntityRef
    end_parameter: Optional[float]
    coedge: EntityRef
    curve: EntityRef
    sense: bool
    edge_text: Optional[str]

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class VertexEntity:
    raw: RawEntity
    pattern: EntityRef
    edge: EntityRef
    point: EntityRef

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class PointEntity:
    raw: RawEntity
    pattern: EntityRef
    position: Vec3

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class StraightCurveEntity:
    raw: RawEntity
    pattern: EntityRef
    root_point: Vec3
    direction: Vec3
    range: Optional[ParameterRange]

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class EllipseCurveEntity:
    raw: RawEntity
    pattern: EntityRef
    center: Vec3
    normal: Vec3
    major_axis: Vec3
    ratio: float
    range: Optional[ParameterRange]

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class PlaneSurfaceEntity:
    raw: RawEntity
    pattern: EntityRef
    root_point: Vec3
    normal: Vec3
    u_direction: Vec3
    reversed: bool
    u_range: Optional[ParameterRange]
    v_range: Optional[ParameterRange]

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class ConeSurfaceEntity:
    raw: RawEntity
    pattern: EntityRef
    center: Vec3
    normal: Vec3
    major_axis: Vec3
    ratio: float
    base_range: Optional[ParameterRange]
    sine_angle: float
    cosine_angle: float
    major_radius: float
    scale: float
    reversed: bool
    u_range: Optional[ParameterRange]
    v_range: Optional[ParameterRange]

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class SphereSurfaceEntity:
    raw: RawEntity
    pattern: EntityRef
    center: Vec3
    radius: float
    pole_direction: Vec3
    origin_direction: Vec3
    reversed: bool
    u_range: Optional[ParameterRange]
    v_range: Optional[ParameterRange]

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class TorusSurfaceEntity:
    raw: RawEntity
    pattern: EntityRef
    center: Vec3
    normal: Vec3
    major_radius: float
    minor_radius: float
    origin_direction: Vec3
    reversed: bool
    u_range: Optional[ParameterRange]
    v_range: Optional[ParameterRange]

    def __post_init__(self):
        _check(self)


@dataclass(frozen=True)
class BSplineCurveEntity:
    raw: RawEntity
    pattern: EntityRef
    degree: int
    knots: tuple
    multiplicities: tuple
    poles: tuple
    weights: tuple
    range: Optional[ParameterRange]
    auxiliary_value: float

    def __post_init__(self):
        _check(self)
        _check_items(self, "knots", float)
        _check_items(self, "multiplicities", int)
        _check_items(self, "poles", Vec3)
        _check_items(self, "weights", float)


@dataclass(frozen=True)
class BSplineSurfaceEntity:
    raw: RawEntity
    pattern: EntityRef
    u_degree: int
    v_degree: int
    u_knots: tuple
    v_knots: tuple
    u_multiplicities: tuple
    v_multiplicities: tuple
    u_pole_count: int
    v_pole_count: int
    poles: tuple
    weights: tuple
    auxiliary_flag: bool
    u_range: Optional[ParameterRange]
    v_range: Optional[ParameterRange]
    auxiliary_value: float

    def __post_init__(self):
        _check(self)
        for name in ("u_knots", "v_knots", "weights"):
            _check_items(self, name, float)
        for name in ("u_multiplicities", "v_multiplicities"):
            _check_items(self, name, int)
        _check_items(self, "poles", Vec3)


@dataclass(frozen=True)
class TransformEntity:
    raw: RawEntity
    matrix: tuple
    scale: float
    rotate: bool
    reflect: bool
    shear: bool

    def __post_init__(self):
        _check(self)
        _check_items(self, "matrix", float, 12)


@dataclass(frozen=True)
class AcisModel:
    metadata: AcisMetadata
    entities: tuple
    diagnostics: tuple

    def __post_init__(self):
        _check(self)
        _check_items(self, "entities", ENTITY_CLASSES)
        _check_items(self, "diagnostics", AcisDiagnostic)


def _field_types() -> dict:
    """Allowed runtime types per class and field, from the annotations."""
    import typing

    table = {}
    for name, cls in list(globals().items()):
        if not (isinstance(cls, type) and hasattr(cls, "__dataclass_fields__")):
            continue
        hints = typing.get_type_hints(cls)
        table[name] = {}
        for f in fields(cls):
            hint = hints[f.name]
            args = typing.get_args(hint)
            if typing.get_origin(hint) is typing.Union:
                table[name][f.name] = tuple(_runtime(a) for a in args)
            else:
                table[name][f.name] = _runtime(hint)
    return table


def _runtime(hint):
    if hint is float:
        return (float,)
    if hint is int:
        return (int,)
    if hint is type(None):
        return (_Optional,)
    return (hint,)


def _flatten(spec):
    out = []
    for item in spec:
        out.extend(item if isinstance(item, tuple) else (item,))
    return tuple(out)


_TYPES = {cls: {f: _flatten(t if isinstance(t, tuple) else (t,)) for f, t in fs.items()}
          for cls, fs in _field_types().items()}

ENTITY_CLASSES: Tuple[type, ...] = (
    RawEntity, BodyEntity, LumpEntity, ShellEntity, FaceEntity, LoopEntity, CoedgeEntity, EdgeEntity,
    VertexEntity, PointEntity, StraightCurveEntity, EllipseCurveEntity, PlaneSurfaceEntity,
    ConeSurfaceEntity, SphereSurfaceEntity, TorusSurfaceEntity, BSplineCurveEntity, BSplineSurfaceEntity,
    TransformEntity,
)
