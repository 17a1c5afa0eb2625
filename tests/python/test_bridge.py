"""The model bridge: a decoded solid model as objects of tarn_well.model.

Two stand-ins for the outside package are swapped in through sys.modules:
a recording module, whose every class returns a `Made` holding the class
name and the positional arguments exactly as received (so class names,
arities, positions and value types are checked strictly), and the stand-in
package of this repository (stubs/tarn_well), whose frozen dataclasses check
the type at each position. Models come from SAB data laid out record by
record (`sab_from_records`, read by the SAB reader) or are assembled directly
(`bridge_assembled`) for what no SAB data holds.
"""

import gc
import importlib.util
import math
import struct
import sys
import tracemalloc
import types
import weakref
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
STUB = REPO / "stubs" / "tarn_well" / "tarn_well" / "model.py"
REQUIREMENT = ("velmarin requires tarn-well Python model API 2 (tarn-well >=0.3.0,<0.4); "
               "install a compatible native wheel")
DOMAIN = "bridge-test"


# ---------------------------------------------------------------- stand-ins

class Made:
    """What a recording class returns: its name and its positional arguments."""

    __slots__ = ("cls", "args", "__weakref__")

    def __init__(self, cls, args):
        self.cls, self.args = cls, args

    def __eq__(self, other):
        return isinstance(other, Made) and canon(self) == canon(other)

    __hash__ = None

    def __repr__(self):
        return f"{self.cls}{self.args!r}"


def canon(value):
    """A strict comparison key: types must match exactly, floats bit for bit."""
    if isinstance(value, Made):
        return ("Made", value.cls, canon(value.args))
    if type(value) is tuple:
        return ("tuple", tuple(canon(v) for v in value))
    if type(value) is float:
        return ("float", struct.pack("<d", value))
    return (type(value).__name__, value)


def recording_module(version=2):
    module = types.ModuleType("tarn_well.model")
    module.MODEL_API_VERSION = version
    module.fetched = []  # class names in the order they were looked up
    module.made = []  # a weak reference to every object made

    def make_class(name):
        def make(*args, **kwargs):
            if kwargs:
                raise AssertionError(f"{name} called with keywords {kwargs}")
            made = Made(name, args)
            module.made.append(weakref.ref(made))
            return made
        return make

    def __getattr__(name):
        if name.startswith("__"):
            raise AttributeError(name)
        module.fetched.append(name)
        return make_class(name)

    module.__getattr__ = __getattr__
    return module


def alive(module):
    """How many of the objects a recording module made are still referenced."""
    return sum(r() is not None for r in module.made)


def load_stub(monkeypatch):
    """A fresh copy of this repository's stand-in package as tarn_well.model."""
    spec = importlib.util.spec_from_file_location("tarn_well.model", STUB)
    module = importlib.util.module_from_spec(spec)
    monkeypatch.setitem(sys.modules, "tarn_well.model", module)
    spec.loader.exec_module(module)
    spec._initializing = False  # as the import system leaves a module it has finished
    return module


@pytest.fixture
def rec(monkeypatch):
    module = recording_module()
    monkeypatch.setitem(sys.modules, "tarn_well.model", module)
    return module


@pytest.fixture
def tw(monkeypatch):
    return load_stub(monkeypatch)


# ------------------------------------------------- stored values and objects

def ref(i):
    return ("ref", i)


def pos(x, y, z):
    return ("pos", float(x), float(y), float(z))


def vec(x, y, z):
    return ("vec", float(x), float(y), float(z))


def rng(start, end):
    """A stored range: a Boolean per bound, followed by the bound when present."""
    out = []
    for bound in (start, end):
        out += [True, float(bound)] if bound is not None else [False]
    return out


def made(cls, *args):
    return Made(cls, args)


def R(i):
    return made("EntityRef", i)


def V(x, y, z):
    return made("Vec3", float(x), float(y), float(z))


def PR(start, end):
    return made("ParameterRange", start, end)


def stored(value):
    """What a stored field becomes in a RawEntity's field tuple."""
    if value is True or value is False:
        return bytes([0x0A if value else 0x0B])
    if isinstance(value, tuple) and value[0] == "ref":
        return R(value[1])
    if isinstance(value, tuple):
        return bytes([0x13 if value[0] == "pos" else 0x14]) + struct.pack("<3d", *value[1:])
    return value


def sab(testkit, records, **kwargs):
    """SAB bytes: "asmheader" is entity 0, records follow from index 1."""
    return testkit.sab_from_records(records, **kwargs)


# ------------------------------------------------ every typed kind, exactly

TRANSFORM_TEXT = "1 0 0 0 1 0 0 0 1 5 6 7 2 rotate no_reflect shear"
TRANSFORM_FLIPPED = "0 -1 0 1 0 0 0 0 1 0.5 0 0 1 no_rotate reflect no_shear"

# (type name, entity id, stored values after attribute and id, class, typed arguments after the RawEntity)
KINDS = [
    ("body", 0, [ref(-1), ref(2), ref(-1), ref(16)], "BodyEntity", [R(-1), R(2), R(-1), R(16)]),
    ("lump", -1, [ref(-1), ref(-1), ref(3), ref(1)], "LumpEntity", [R(-1), R(-1), R(3), R(1)]),
    ("shell", -1, [ref(-1), ref(-1), ref(-1), ref(4), ref(-1), ref(2)], "ShellEntity",
     [R(-1), R(-1), R(-1), R(4), R(-1), R(2)]),
    ("face", 1, [ref(-1), ref(18), ref(5), ref(3), ref(12), ref(11), True, True, False], "FaceEntity",
     [R(-1), R(18), R(5), R(3), R(12), R(11), True, True, False]),
    ("loop", -1, [ref(-1), ref(-1), ref(6), ref(4)], "LoopEntity", [R(-1), R(-1), R(6), R(4)]),
    ("coedge", -1, [ref(-1), ref(6), ref(6), ref(-1), ref(7), True, ref(5), 0, ref(13)], "CoedgeEntity",
     [R(-1), R(6), R(6), R(-1), R(7), True, R(5), R(13)]),
    ("edge", 2, [ref(-1), ref(8), 0.25, ref(8), 2.5, ref(6), ref(10), False, "convex"], "EdgeEntity",
     [R(-1), R(8), 0.25, R(8), 2.5, R(6), R(10), False, "convex"]),
    ("vertex", -1, [ref(-1), ref(7), 3, ref(9)], "VertexEntity", [R(-1), R(7), R(9)]),
    ("point", -1, [ref(-1), pos(1, 2, 3)], "PointEntity", [R(-1), V(1, 2, 3)]),
    ("straight-curve", -1, [ref(-1), pos(0, 0, 0), vec(1, 0, 0), *rng(-1.5, 4.0)], "StraightCurveEntity",
     [R(-1), V(0, 0, 0), V(1, 0, 0), PR(-1.5, 4.0)]),
    ("plane-surface", -1, [ref(-1), pos(0, 0, 1), vec(0, 0, 1), vec(1, 0, 0), True, *rng(None, None),
                           *rng(None, 2.0)], "PlaneSurfaceEntity",
     [R(-1), V(0, 0, 1), V(0, 0, 1), V(1, 0, 0), True, PR(None, None), PR(None, 2.0)]),
    ("ellipse-curve", -1, [ref(-1), pos(0, 0, 0), vec(0, 0, 1), vec(2, 0, 0), 0.5, *rng(0.0, 6.25)],
     "EllipseCurveEntity", [R(-1), V(0, 0, 0), V(0, 0, 1), V(2, 0, 0), 0.5, PR(0.0, 6.25)]),
    # The major radius (position 9) is stored nowhere: it is the length of the major axis (3, 4, 0).
    ("cone-surface", -1, [ref(-1), pos(0, 0, 0), vec(0, 0, 1), vec(3, 4, 0), 0.5, *rng(0.0, 1.0), 0.6, 0.8, 2.0,
                          False, *rng(None, None), *rng(-1.0, None)], "ConeSurfaceEntity",
     [R(-1), V(0, 0, 0), V(0, 0, 1), V(3, 4, 0), 0.5, PR(0.0, 1.0), 0.6, 0.8, 5.0, 2.0, False, PR(None, None),
      PR(-1.0, None)]),
    # Stored: origin direction (1, 0, 0), then pole direction (0, 0, 1); passed pole first.
    ("sphere-surface", -1, [ref(-1), pos(1, 1, 1), 2.5, vec(1, 0, 0), vec(0, 0, 1), True, *rng(None, None),
                            *rng(-1.5, 1.5)], "SphereSurfaceEntity",
     [R(-1), V(1, 1, 1), 2.5, V(0, 0, 1), V(1, 0, 0), True, PR(None, None), PR(-1.5, 1.5)]),
    ("torus-surface", -1, [ref(-1), pos(0, 0, 0), vec(0, 0, 1), 10.0, 2.0, vec(1, 0, 0), False, *rng(0.0, 6.0),
                           *rng(None, None)], "TorusSurfaceEntity",
     [R(-1), V(0, 0, 0), V(0, 0, 1), 10.0, 2.0, V(1, 0, 0), False, PR(0.0, 6.0), PR(None, None)]),
    ("transform", -1, [TRANSFORM_TEXT], "TransformEntity",
     [(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 5.0, 6.0, 7.0), 2.0, True, False, True]),
    ("transform", -1, [TRANSFORM_FLIPPED], "TransformEntity",
     [(0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.5, 0.0, 0.0), 1.0, False, True, False]),
    # A single-sided face stores no third Boolean: position 9 is None.
    ("face", 3, [ref(-1), ref(-1), ref(5), ref(3), ref(-1), ref(11), False, False], "FaceEntity",
     [R(-1), R(-1), R(5), R(3), R(-1), R(11), False, False, None]),
    # Binary SAB stores a transform as four vectors, the scale and three Booleans.
    ("transform", -1, [vec(0, 1, 0), vec(-1, 0, 0), vec(0, 0, 1), vec(2.5, 0, -4), 2.0, True, False, True],
     "TransformEntity", [(0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 2.5, 0.0, -4.0), 2.0, True, False, True]),
]


@pytest.fixture
def kinds_sab(testkit):
    return sab(testkit, [(t, -1, i, v) for t, i, v, _, _ in KINDS])


def check_raw(raw, data, index, type_name, entity_id, values):
    assert isinstance(raw, Made) and raw.cls == "RawEntity" and len(raw.args) == 8
    span = raw.args[6]
    assert span.cls == "SourceSpan" and span.args[0] == DOMAIN
    start, end = span.args[1], span.args[2]
    assert type(start) is int and type(end) is int and start < end
    expected = (index, type_name, R(-1), entity_id, tuple(stored(v) for v in values), None, span, data[start:end])
    assert raw == made("RawEntity", *expected)
    assert data[start:end].endswith(b"\x11")  # a record ends at its terminator


def test_every_typed_kind_gets_its_class_and_positions(testkit, rec, kinds_sab):
    model = testkit.bridge_model(kinds_sab)
    assert model.cls == "AcisModel" and len(model.args) == 3
    entities = model.args[1]
    assert type(entities) is tuple and len(entities) == len(KINDS) + 1
    assert entities[0].cls == "RawEntity" and entities[0].args[1] == "asmheader"
    for index, (type_name, entity_id, values, cls, typed) in enumerate(KINDS, start=1):
        entity = entities[index]
        assert entity.cls == cls, type_name
        assert entity.args[1:] == tuple(typed), (type_name, entity.args[1:])
        check_raw(entity.args[0], kinds_sab, index, type_name, entity_id, values)
    assert rec.fetched.count("AcisModel") == 1


def test_every_typed_kind_passes_the_stand_in_checks(testkit, tw, kinds_sab):
    model = testkit.bridge_model(kinds_sab)
    assert isinstance(model, tw.AcisModel)
    classes = [type(e).__name__ for e in model.entities]
    assert classes == ["RawEntity"] + [k[3] for k in KINDS]
    sphere = model.entities[14]
    assert sphere.pole_direction == tw.Vec3(0.0, 0.0, 1.0) and sphere.origin_direction == tw.Vec3(1.0, 0.0, 0.0)
    assert model.entities[13].major_radius == 5.0
    assert model.entities[2].pattern == tw.EntityRef(-1) and model.entities[2].pattern.is_null
    assert model.entities[1].raw.index == 1 and model.entities[1].raw.entity_id == 0


def test_splines_get_their_classes_and_positions(testkit, rec):
    model = testkit.bridge_model(testkit.sab_exact_splines(True))
    curve, surface = model.args[1][1:]
    poles = tuple(V(i, 2 * i, 3 * i) for i in range(16))
    weights = tuple(1.0 + i / 8 for i in range(16))
    assert curve.cls == "BSplineCurveEntity" and surface.cls == "BSplineSurfaceEntity"
    assert curve.args[1:] == (R(-1), 3, (0.0, 1.0), (4, 4), poles[:4], weights[:4], PR(0.0, 1.0), 0.0)
    assert surface.args[1:] == (R(-1), 3, 3, (0.0, 1.0), (0.0, 1.0), (4, 4), (4, 4), 4, 4, poles, weights, False,
                                PR(0.0, 1.0), PR(0.0, 1.0), 0.0)


def test_splines_pass_the_stand_in_checks(testkit, tw):
    for rational in (False, True):
        model = testkit.bridge_model(testkit.sab_exact_splines(rational))
        curve, surface = model.entities[1:]
        assert isinstance(curve, tw.BSplineCurveEntity) and isinstance(surface, tw.BSplineSurfaceEntity)
        assert len(surface.poles) == surface.u_pole_count * surface.v_pole_count == 16


def test_absent_optional_values_arrive_as_none(testkit, rec, kinds_sab):
    entities = testkit.bridge_model(kinds_sab, drop_optionals=True).args[1]
    by_class = {e.cls: e.args for e in entities[1:]}
    edge = by_class["EdgeEntity"]
    assert edge[3] is None and edge[5] is None and edge[9] is None
    assert by_class["StraightCurveEntity"][4] is None and by_class["EllipseCurveEntity"][6] is None
    assert by_class["PlaneSurfaceEntity"][6:8] == (None, None)
    cone = by_class["ConeSurfaceEntity"]
    assert cone[6] is None and cone[12:14] == (None, None)
    assert by_class["SphereSurfaceEntity"][7:9] == (None, None)
    assert by_class["TorusSurfaceEntity"][8:10] == (None, None)
    surface = testkit.bridge_model(testkit.sab_exact_splines(), drop_optionals=True).args[1][2]
    assert surface.args[13] is None and surface.args[14] is None and surface.args[15] == 0.0
    curve = testkit.bridge_model(testkit.sab_exact_splines(), drop_optionals=True).args[1][1]
    assert curve.args[7] is None


def test_absent_optional_values_pass_the_stand_in_checks(testkit, tw, kinds_sab):
    model = testkit.bridge_model(kinds_sab, drop_optionals=True)
    edge = model.entities[7]
    assert (edge.start_parameter, edge.end_parameter, edge.edge_text) == (None, None, None)
    testkit.bridge_model(testkit.sab_exact_splines(), drop_optionals=True)


# ------------------------------------------------------------ raw records

def test_raw_records_keep_every_stored_field(testkit, rec):
    values = [ref(-1), ref(2), "INV_NMX_GEN_TAG", 42, -7, 3.5, True, False, pos(1, 2, 3), vec(0, 0, -1),
              b"\x0f", b"\x10"]
    data = sab(testkit, [("ATTRIB_CUSTOM-attrib", -1, 9, values), ("name_marker", 1, -1, [])])
    entities = testkit.bridge_model(data).args[1]
    attrib, empty = entities[1], entities[2]
    check_raw(attrib, data, 1, "ATTRIB_CUSTOM-attrib", 9, values)
    # Booleans, positions, vectors and subtype markers arrive as their stored bytes, tag included.
    assert attrib.args[4][6:] == (b"\x0a", b"\x0b", b"\x13" + struct.pack("<3d", 1, 2, 3),
                                  b"\x14" + struct.pack("<3d", 0, 0, -1), b"\x0f", b"\x10")
    assert empty.cls == "RawEntity" and empty.args[4] == () and empty.args[2] == R(1)


def test_failed_typed_decoding_stays_a_bare_raw_entity(testkit, rec):
    # A cone of ratio 0 has no valid frame: the record stays raw, with a diagnostic.
    values = [ref(-1), pos(0, 0, 0), vec(0, 0, 1), vec(3, 4, 0), 0.0, *rng(0.0, 1.0), 0.6, 0.8, 2.0, False,
              *rng(None, None), *rng(None, None)]
    data = sab(testkit, [("cone-surface", -1, 5, values)])
    model = testkit.bridge_model(data)
    cone = model.args[1][1]
    check_raw(cone, data, 1, "cone-surface", 5, values)
    codes = [(d.args[0], d.args[2]) for d in model.args[2]]
    assert ("sab.entity_schema_unsupported", 1) in codes
    assert "ConeSurfaceEntity" not in rec.fetched


def test_raw_record_values_of_every_field_kind(testkit, rec):
    fields_in = [("ref", -1), ("ref", 0), ("counted", "abc", 3), 0, -1, 2**63 - 1, -2**63, 2**64, -(2**200) - 1,
                 1.5, float("-inf"), "text \u00e9\u4e2d", b"", b"\x0a", bytes(range(25))]
    metadata = (None,) * 9
    record = (0, "custom-thing", 0, -(2**70), fields_in, ("first", "second", 2**65, 3, 2**64 - 1),
              ("kernel", 4, 40), b"\x00\xffraw")
    model = testkit.bridge_assembled(metadata, [record], [])
    raw = model.args[1][0]
    expected_fields = (R(-1), R(0), made("CountedString", "abc", 3), 0, -1, 2**63 - 1, -2**63, 2**64,
                       -(2**200) - 1, 1.5, float("-inf"), "text \u00e9\u4e2d", b"", b"\x0a", bytes(range(25)))
    assert raw == made("RawEntity", 0, "custom-thing", R(0), -(2**70), expected_fields,
                       made("SatRecord", "first", "second", 2**65, 3, 2**64 - 1),
                       made("SourceSpan", "kernel", 4, 40), b"\x00\xffraw")


@pytest.mark.parametrize("value", [0, 1, -1, 127, 128, -128, -129, 255, 256, 2**31, -2**31 - 1, 2**63 - 1, 2**63,
                                   -2**63, -2**63 - 1, 2**64 - 1, 2**64, -2**64, 10**40, -10**40, 2**1000 + 1,
                                   -(2**1000)])
def test_integers_of_any_size_and_sign_are_exact(testkit, rec, value):
    metadata = (None, None, None, None, value, None, None, None, None)
    model = testkit.bridge_assembled(metadata, [(0, "x", -1, value, [value], None, None, None)], [])
    raw = model.args[1][0]
    assert canon(model.args[0].args[4]) == canon(value)
    assert canon(raw.args[3]) == canon(value) and canon(raw.args[4]) == canon((value,))


def test_stored_64_bit_integers_read_back_exact(testkit, rec):
    extremes = [2**63 - 1, -2**63, -1, 0, 2**31]
    data = sab(testkit, [("thing", -1, 2**63 - 1, extremes)], signature="asm8")
    raw = testkit.bridge_model(data).args[1][1]
    assert canon(raw.args[3]) == canon(2**63 - 1) and canon(raw.args[4]) == canon(tuple(extremes))


def test_floats_keep_their_bits(testkit, rec):
    payload_nan = struct.unpack("<d", bytes.fromhex("0100000000fcff7f"))[0]
    specials = [math.nan, payload_nan, math.inf, -math.inf, -0.0, 5e-324, 1.7976931348623157e308]
    model = testkit.bridge_model(sab(testkit, [("values", -1, -1, specials)]))
    assert canon(model.args[1][1].args[4]) == canon(tuple(specials))
    # The reader refuses such header numbers (and such typed vectors); a model may still carry them.
    metadata = (payload_nan, -math.inf, -0.0, None, None, None, None, None, None)
    model = testkit.bridge_assembled(metadata, [], [])
    assert canon(model.args[0].args[:3]) == canon((payload_nan, -math.inf, -0.0))


# ---------------------------------------------------- metadata, diagnostics

@pytest.mark.parametrize("signature, container, version, width", [
    ("acis", "sab", 21800, 4), ("asm4", "asm_sab", 23200, 4), ("asm8", "asm_sab", 23200, 8)])
def test_metadata_from_the_header(testkit, rec, signature, container, version, width):
    header = {"product_id": "Pid", "kernel_version": "ASM 232.6.0.65535 NT", "date": "Mon Jan  1 2024",
              "units_scale": 25.4, "resabs": 1e-6, "resnor": 1e-10}
    model = testkit.bridge_model(sab(testkit, [], signature=signature, header=header))
    assert model.args[0] == made("AcisMetadata", 25.4, 1e-6, 1e-10, made("AcisContainer", container), version,
                                 "Pid", "ASM 232.6.0.65535 NT", "Mon Jan  1 2024", f"sab/{version}/{width}-byte")
    assert rec.fetched.index("AcisContainer") < rec.fetched.index("AcisMetadata")


def test_container_is_the_stand_in_enumeration_member(testkit, tw):
    for word in ("sat", "sab", "asm_sab"):
        metadata = (1.0, None, None, word, 7, None, None, None, None)
        model = testkit.bridge_assembled(metadata, [], [])
        assert model.metadata.container is getattr(tw.AcisContainer, word)


def test_empty_model_without_header_values(testkit, rec):
    model = testkit.bridge_assembled((None,) * 9, [], [])
    assert model == made("AcisModel", made("AcisMetadata", *(None,) * 9), (), ())
    assert "AcisContainer" not in rec.fetched  # no container: the class is never looked up


def test_empty_model_with_the_stand_in(testkit, tw):
    model = testkit.bridge_assembled((None,) * 9, [], [])
    assert model == tw.AcisModel(tw.AcisMetadata(*(None,) * 9), (), ())


def test_diagnostics_keep_their_order_and_absent_parts(testkit, rec):
    diagnostics = [("b.second", "with both", 2, ("dom", 0, 9)), ("a.first", "bare", None, None),
                   ("c.third", "target only", 2**64 - 1, None), ("d.fourth", "span only", None, ("x", 5, 5))]
    model = testkit.bridge_assembled((None,) * 9, [], diagnostics)
    assert model.args[2] == (
        made("AcisDiagnostic", "b.second", "with both", 2, made("SourceSpan", "dom", 0, 9)),
        made("AcisDiagnostic", "a.first", "bare", None, None),
        made("AcisDiagnostic", "c.third", "target only", 2**64 - 1, None),
        made("AcisDiagnostic", "d.fourth", "span only", None, made("SourceSpan", "x", 5, 5)),
    )


def test_reader_diagnostics_pass_the_stand_in_checks(testkit, tw):
    data = sab(testkit, [("cone-surface", -1, -1, [ref(-1)]), ("unknown_record", -1, -1, [1])])
    model = testkit.bridge_model(data, "kernel")
    assert model.diagnostics and all(isinstance(d, tw.AcisDiagnostic) for d in model.diagnostics)
    unsupported = [d for d in model.diagnostics if d.code == "sab.entity_schema_unsupported"]
    assert [d.target for d in unsupported] == [1]


# ------------------------------------------------------------- version test

class IntSub(int):
    pass


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class BadIndex:
    def __index__(self):
        raise RuntimeError("broken index")


@pytest.mark.parametrize("version", [3, 1, 0, -2, 2**32 + 2, 2**70, "2", 2.0, True, None, Index(3), BadIndex()],
                         ids=repr)
def test_wrong_model_api_version_raises_the_requirement(testkit, tw, version):
    tw.MODEL_API_VERSION = version
    with pytest.raises(ImportError) as caught:
        testkit.bridge_model(testkit.sab_exact_splines())
    assert type(caught.value) is ImportError and str(caught.value) == REQUIREMENT
    assert caught.value.__context__ is None and caught.value.__cause__ is None


@pytest.mark.parametrize("version", [2, IntSub(2), Index(2)], ids=repr)
def test_model_api_version_two_passes(testkit, tw, version):
    tw.MODEL_API_VERSION = version
    assert isinstance(testkit.bridge_assembled((None,) * 9, [], []), tw.AcisModel)


def test_missing_model_api_version(testkit, tw, monkeypatch):
    monkeypatch.delattr(tw, "MODEL_API_VERSION")
    with pytest.raises(ImportError, match="^" + REQUIREMENT.replace("(", r"\(").replace(")", r"\)") + "$"):
        testkit.bridge_assembled((None,) * 9, [], [])


def test_missing_module_raises_the_requirement(testkit, monkeypatch):
    monkeypatch.setitem(sys.modules, "tarn_well.model", None)
    with pytest.raises(ImportError) as caught:
        testkit.bridge_assembled((None,) * 9, [], [])
    assert type(caught.value) is ImportError and str(caught.value) == REQUIREMENT
    assert caught.value.__context__ is None


def test_module_failing_on_import_raises_the_requirement(testkit, monkeypatch, tmp_path):
    package = tmp_path / "tarn_well"
    package.mkdir()
    (package / "__init__.py").write_text("")
    (package / "model.py").write_text("raise RuntimeError('broken package')\n")
    monkeypatch.delitem(sys.modules, "tarn_well.model", raising=False)
    monkeypatch.delitem(sys.modules, "tarn_well", raising=False)
    monkeypatch.syspath_prepend(str(tmp_path))
    with pytest.raises(ImportError) as caught:
        testkit.bridge_assembled((None,) * 9, [], [])
    assert type(caught.value) is ImportError and str(caught.value) == REQUIREMENT


# ------------------------------------------------- failures pass unchanged

def test_missing_class_raises_its_attribute_error(testkit, tw, monkeypatch, kinds_sab):
    monkeypatch.delattr(tw, "Vec3")
    with pytest.raises(AttributeError) as caught:
        testkit.bridge_model(kinds_sab)
    assert "Vec3" in str(caught.value)


def test_class_error_propagates_unchanged(testkit, tw, monkeypatch, kinds_sab):
    class Refused(Exception):
        pass

    refusal = Refused("no spheres here")

    def sphere(*args):
        raise refusal

    monkeypatch.setattr(tw, "SphereSurfaceEntity", sphere)
    with pytest.raises(Refused) as caught:
        testkit.bridge_model(kinds_sab)
    assert caught.value is refusal


def test_stand_in_refuses_a_wrong_value(testkit, tw, monkeypatch):
    # The stand-in's checks are live: a record whose integer field were passed as a
    # float would fail the same way.
    with pytest.raises(TypeError, match="RawEntity.index"):
        tw.RawEntity(1.0, "x", tw.EntityRef(-1), None, (), None, None, None)
    with pytest.raises(TypeError, match="FaceEntity.sense"):
        tw.FaceEntity(tw.RawEntity(1, "face", tw.EntityRef(-1), None, (), None, None, None),
                      *[tw.EntityRef(-1)] * 6, 1, False, None)


def test_interpreter_call_without_error_becomes_system_error(testkit, rec, monkeypatch):
    monkeypatch.setattr(rec, "__getattr__", lambda name: testkit.null_without_error, raising=False)
    with pytest.raises(SystemError):
        testkit.bridge_assembled((None,) * 9, [(0, "x", -1, None, [], None, None, None)], [])


def test_classes_are_fetched_anew_for_every_object(testkit, monkeypatch, kinds_sab):
    first, second = recording_module(), recording_module()
    monkeypatch.setitem(sys.modules, "tarn_well.model", first)

    def switching_vec3(*args):
        monkeypatch.setitem(sys.modules, "tarn_well.model", second)
        return Made("Vec3", args)

    first.Vec3 = switching_vec3
    model = testkit.bridge_model(kinds_sab)
    assert "PointEntity" in second.fetched and "AcisModel" in second.fetched
    assert "PointEntity" not in first.fetched and "AcisModel" not in first.fetched
    assert model.cls == "AcisModel"


# ------------------------------------------------------- release and leaks

def test_every_object_is_released_after_a_failure(testkit, rec, kinds_sab):
    make_class = rec.__getattr__

    class Boom(Exception):
        pass

    def failing(name):
        if name == "TorusSurfaceEntity":
            def refuse(*args):
                raise Boom()
            return refuse
        return make_class(name)

    rec.__getattr__ = failing
    try:
        testkit.bridge_model(kinds_sab)
    except Boom:
        pass
    else:
        pytest.fail("the refusing class was not reached")
    assert alive(rec) == 0 and "AcisModel" not in rec.fetched


def test_every_object_is_released_with_the_model(testkit, rec, kinds_sab):
    model = testkit.bridge_model(kinds_sab)
    assert alive(rec) > len(KINDS) * 3
    del model
    assert alive(rec) == 0


def refcounts(*objects):
    return [sys.getrefcount(o) for o in objects]


def test_no_reference_leaks_over_many_conversions(testkit, tw, kinds_sab, monkeypatch):
    # Shared objects every conversion touches: the module, its classes and the
    # singletons. A reference missing or left over on each use would move their
    # counts by at least one per conversion; the interpreter's own caches move
    # the singletons' counts by a few, once.
    shared = (tw, tw.Vec3, tw.EntityRef, tw.RawEntity, tw.AcisContainer.asm_sab, None, True, False)
    runs = 100

    def refuse(*args):
        raise ValueError("refused")

    def drift():
        """The largest count change over `runs` conversions after some warm-up, and how many failed."""
        failures = 0
        # A collection of other tests' garbage during the runs would move the
        # singletons' counts by thousands; it is kept out of the measurement.
        gc.collect()
        gc.disable()
        try:
            for i in range(runs + 20):
                if i == 20:
                    before = refcounts(*shared)
                try:
                    testkit.bridge_model(kinds_sab)
                except ValueError:
                    failures += 1
            after = refcounts(*shared)
        finally:
            gc.enable()
        return max(abs(a - b) for a, b in zip(after, before)), failures

    changed, failures = drift()
    assert changed < runs // 4 and failures == 0
    monkeypatch.setattr(tw, "TorusSurfaceEntity", refuse)
    changed, failures = drift()
    assert changed < runs // 4 and failures == runs + 20


def test_memory_stays_steady_over_many_conversions(testkit, tw):
    data = testkit.sab_synthetic(20_000)  # about 300 entities
    values = [2**70, -5, "text", b"\x0a", ("ref", -1), ("counted", "c", 1), 1.25]
    assembled = ((1.0, 2.0, 3.0, "sab", 2**90, "p", "k", "d", "f"),
                 [(0, "x", -1, -(2**80), values, ("a", "b", 2**66, 1, 2), ("d", 0, 1), b"x")] * 50,
                 [("c", "m", 1, ("d", 0, 1))] * 50)

    def run(count):
        for _ in range(count):
            testkit.bridge_model(data)
            testkit.bridge_assembled(*assembled)
        gc.collect()

    run(3)
    tracemalloc.start()
    try:
        run(3)
        first = tracemalloc.get_traced_memory()[0]
        run(12)
        grown = tracemalloc.get_traced_memory()[0] - first
    finally:
        tracemalloc.stop()
    # One object kept per entity would add over 80 KiB here.
    assert grown < 32 * 1024, grown


# ------------------------------------------------------------ real kernels

KIND_TYPE_NAMES = {
    "BodyEntity": {"body"}, "LumpEntity": {"lump"}, "ShellEntity": {"shell"}, "FaceEntity": {"face"},
    "LoopEntity": {"loop"}, "CoedgeEntity": {"coedge"}, "EdgeEntity": {"edge"}, "VertexEntity": {"vertex"},
    "PointEntity": {"point"}, "StraightCurveEntity": {"straight", "straight-curve"},
    "EllipseCurveEntity": {"ellipse", "ellipse-curve"}, "PlaneSurfaceEntity": {"plane", "plane-surface"},
    "ConeSurfaceEntity": {"cone", "cone-surface"}, "SphereSurfaceEntity": {"sphere", "sphere-surface"},
    "TorusSurfaceEntity": {"torus", "torus-surface"}, "TransformEntity": {"transform"},
    "BSplineCurveEntity": {"intcurve-curve"}, "BSplineSurfaceEntity": {"spline-surface"},
}


def stored_kernels(testkit, documents):
    """SAB kernels of the corpus parts that the SAB reader decodes."""
    for path in documents:
        if path.suffix.lower() != ".ipt":
            continue
        try:
            kernels = testkit.stored_kernels(path.read_bytes())
        except ValueError:
            continue
        for kernel in kernels:
            yield path, kernel


def test_real_kernels_convert_with_every_record_in_place(testkit, tw, corpus):
    converted, classes = 0, {}
    for path, data in stored_kernels(testkit, corpus):
        model = testkit.bridge_model(data, "kernel")
        assert isinstance(model, tw.AcisModel), path
        assert model.metadata.container in (tw.AcisContainer.sab, tw.AcisContainer.asm_sab)
        for index, entity in enumerate(model.entities):
            raw = entity if isinstance(entity, tw.RawEntity) else entity.raw
            cls = type(entity).__name__
            classes[cls] = classes.get(cls, 0) + 1
            assert raw.index == index, (path, index)
            assert cls == "RawEntity" or raw.type_name in KIND_TYPE_NAMES[cls], (path, index, cls)
            if raw.span is not None:
                assert raw.span.domain == "kernel" and raw.bytes == data[raw.span.start:raw.span.end], (path, index)
        converted += 1
    if not converted:
        pytest.skip("no stored kernel that the SAB reader decodes")
    assert classes.get("FaceEntity", 0) > 0 and classes.get("EdgeEntity", 0) > 0
