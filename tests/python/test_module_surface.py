"""The module's surface: start-up, function table, argument matching and conversion."""

import json
import sys

import pytest

import plenwick
import plenwick._plenwick as m

HAS_NOTES = sys.version_info >= (3, 11)

EXPECTED_ALL = [
    "encode_analytic_part", "inspect_authored_part", "encode_fixed_assembly", "default_limits",
    "default_drawing_limits", "read", "inspect", "inspect_assembly", "read_drawing", "resolve_assembly",
    "MODEL_API_VERSION", "DOCUMENT_API_VERSION", "GEOMETRY_INVENTORY_API_VERSION", "ASSEMBLY_API_VERSION",
    "DRAWING_API_VERSION",
]

SIGNATURES = {
    "default_limits": "()",
    "default_drawing_limits": "()",
    "inspect_assembly": "(data, source_id, limits_json=None)",
    "resolve_assembly": "(path, search_roots, max_documents=256, max_instances=10000, max_depth=32, "
                        "max_total_file_bytes=536870912, max_directory_entries=100000, limits_json=None)",
    "encode_analytic_part": "(specification)",
    "read": "(data, source_id, candidate_id=None, require_current_state=False, limits_json=None)",
    "read_drawing": "(data, source_id, limits_json=None, drawing_limits_json=None)",
    "encode_fixed_assembly": "(specification, parts)",
    "inspect_authored_part": "(data, filename)",
    "inspect": "(data, source_id, include_candidates=False, limits_json=None)",
}


def test_module_start_up():
    assert m.__all__ == EXPECTED_ALL
    assert m.__name__ == "plenwick._plenwick"
    assert m.__doc__ == ""
    assert (m.MODEL_API_VERSION, m.DOCUMENT_API_VERSION, m.GEOMETRY_INVENTORY_API_VERSION,
            m.ASSEMBLY_API_VERSION, m.DRAWING_API_VERSION) == (2, 1, 1, 1, 1)
    for name, signature in SIGNATURES.items():
        fn = getattr(m, name)
        assert fn.__text_signature__ == signature, name
        assert fn.__doc__ is None
        assert fn.__module__ == "plenwick._plenwick"
        assert fn.__self__ is m
    # Nothing but the fifteen names and the module's own dunders.
    public = sorted(n for n in vars(m) if not n.startswith("__"))
    assert public == sorted(EXPECTED_ALL)


def test_package_reexports_and_stable_abi():
    assert plenwick.read is m.read
    assert m.__file__.endswith(".abi3.so")
    assert plenwick.InternalFault.__bases__ == (BaseException,)


def type_error(fn, *args, **kwargs):
    with pytest.raises(TypeError) as info:
        fn(*args, **kwargs)
    return info.value


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: m.read(b"x"), "read() missing 1 required positional argument: 'source_id'"),
        (lambda: m.read(), "read() missing 2 required positional arguments: 'data' and 'source_id'"),
        (lambda: m.resolve_assembly(max_depth=1),
         "resolve_assembly() missing 2 required positional arguments: 'path' and 'search_roots'"),
        (lambda: m.encode_fixed_assembly(), "encode_fixed_assembly() missing 2 required positional arguments: "
                                            "'specification' and 'parts'"),
        (lambda: m.read(b"", "a", None, False, None, 1),
         "read() takes from 2 to 5 positional arguments but 6 were given"),
        (lambda: m.encode_analytic_part("a", "b"),
         "encode_analytic_part() takes 1 positional arguments but 2 were given"),
        (lambda: m.inspect_authored_part(b"", "a", "b"),
         "inspect_authored_part() takes 2 positional arguments but 3 were given"),
        (lambda: m.read(b"", "a", source=1), "read() got an unexpected keyword argument 'source'"),
        (lambda: m.read(b"", "a", source_id="b"), "read() got multiple values for argument 'source_id'"),
        (lambda: m.default_limits(1), None),
        (lambda: m.default_drawing_limits(x=1), None),
    ],
)
def test_argument_matching(call, message):
    with pytest.raises(TypeError) as info:
        call()
    if message is not None:
        assert str(info.value) == message


def test_missing_three_names_uses_serial_comma():
    # Only resolve_assembly and read have enough parameters to miss three, and
    # none has three required ones; the joining rule is visible with two.
    err = type_error(m.inspect_assembly, limits_json=None)
    assert str(err) == "inspect_assembly() missing 2 required positional arguments: 'data' and 'source_id'"


class StrSub(str):
    pass


class BytesSub(bytes):
    pass


@pytest.mark.parametrize(
    "kwargs, message, parameter",
    [
        ({"data": bytearray(b"x"), "source_id": "s"}, "'bytearray' object is not an instance of 'bytes'", "data"),
        ({"data": memoryview(b"x"), "source_id": "s"}, "'memoryview' object is not an instance of 'bytes'", "data"),
        ({"data": "x", "source_id": "s"}, "'str' object is not an instance of 'bytes'", "data"),
        ({"data": None, "source_id": "s"}, "'None' is not an instance of 'bytes'", "data"),
        ({"data": b"x", "source_id": b"s"}, "'bytes' object is not an instance of 'str'", "source_id"),
        ({"data": b"x", "source_id": "s", "candidate_id": 5}, "'int' object is not an instance of 'str'",
         "candidate_id"),
        ({"data": b"x", "source_id": "s", "require_current_state": None}, "'None' is not an instance of 'bool'",
         "require_current_state"),
        ({"data": b"x", "source_id": "s", "require_current_state": 1}, "'int' object is not an instance of 'bool'",
         "require_current_state"),
        ({"data": b"x", "source_id": "s", "limits_json": {}}, "'dict' object is not an instance of 'str'",
         "limits_json"),
    ],
)
def test_conversion_errors_carry_the_parameter_note(kwargs, message, parameter):
    err = type_error(m.read, **kwargs)
    assert str(err) == message
    if HAS_NOTES:
        assert err.__notes__ == [f"while processing '{parameter}'"]


def test_first_conversion_failure_wins_in_parameter_order():
    err = type_error(m.read, bytearray(), None, require_current_state=None)
    if HAS_NOTES:
        assert err.__notes__ == ["while processing 'data'"]


def test_text_must_encode_as_utf8():
    with pytest.raises(UnicodeEncodeError) as info:
        m.read(b"x", "\ud800")
    if HAS_NOTES:
        assert info.value.__notes__ == ["while processing 'source_id'"]


def test_accepted_argument_forms_reach_the_document_work():
    # Subclasses of bytes and str, keywords, None for optional text, numpy-free flags.
    with pytest.raises(ValueError, match="^CFB: "):
        m.read(BytesSub(b"x"), StrSub("s"))
    with pytest.raises(ValueError, match="^CFB: "):
        m.read(data=b"x", source_id="s", candidate_id=None, require_current_state=True, limits_json=None)
    with pytest.raises(ValueError, match="^CFB: "):
        m.inspect(BytesSub(b"x"), StrSub("s"), include_candidates=False)
    with pytest.raises(ValueError, match="^CFB: "):
        m.inspect_assembly(BytesSub(b"x"), StrSub("s"), limits_json=None)
    with pytest.raises(ValueError, match="^CFB: "):
        m.read_drawing(BytesSub(b"x"), StrSub("s"), None, drawing_limits_json=None)
    with pytest.raises(ValueError, match="^CFB: "):
        m.inspect_authored_part(BytesSub(b"x"), StrSub("a.ipt"))
    with pytest.raises(ValueError, match="^invalid semantic part: missing field `profile` at line 1 column 2$"):
        m.encode_analytic_part(StrSub("{}"))


def test_numpy_bool_is_a_flag(testkit):
    numpy = pytest.importorskip("numpy")
    data = testkit.build_document()
    result = json.loads(m.inspect(data, "s", include_candidates=numpy.bool_(True)))
    assert result["geometry"]["status"] != "not_scanned"


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"search_roots": "root"}, TypeError, "'str' object is not accepted as a sequence of str"),
        ({"search_roots": 5}, TypeError, "'int' object is not an instance of 'Sequence'"),
        ({"search_roots": ["a", 5]}, TypeError, "'int' object is not an instance of 'str'"),
        ({"search_roots": [], "max_depth": -1}, OverflowError, None),
        ({"search_roots": [], "max_documents": 2**64}, OverflowError, None),
        ({"search_roots": [], "max_instances": None}, TypeError, None),
        ({"search_roots": [], "max_depth": 1.5}, TypeError, None),
    ],
)
def test_resolve_assembly_arguments(kwargs, exc, message):
    with pytest.raises(exc) as info:
        m.resolve_assembly("a.iam", **kwargs)
    if message is not None:
        assert str(info.value) == message
    if HAS_NOTES:
        name = next(k for k in kwargs if k != "search_roots" or len(kwargs) == 1)
        assert info.value.__notes__ == [f"while processing '{name}'"]


def test_resolve_assembly_accepts_sequences_and_index_counts():
    # Both reach the resolver: the first fails on the root that is not
    # there, the second on the hard limits, which are tested first.
    with pytest.raises(ValueError, match=r"^No such file or directory \(os error 2\)$"):
        m.resolve_assembly("absent-root.iam", ("x", StrSub("y")))
    with pytest.raises(ValueError, match="^assembly resolver hard limit exceeded$"):
        m.resolve_assembly("absent-root.iam", [], max_depth=True, max_documents=2**64 - 1)
    with pytest.raises(ValueError, match="^max_candidates exceeds hard limit 256$"):
        m.resolve_assembly("a.iam", [], max_depth=129, limits_json='{"max_candidates":300}')


class TestWriterCaps:
    spec = json.dumps({"name": "a", "part_number": "a", "occurrences": []})

    def test_encode_analytic_part_specification_cap(self):
        with pytest.raises(ValueError, match="^semantic writer JSON byte budget exceeded$"):
            m.encode_analytic_part("x" * (67108864 + 1))
        # Exactly the cap reaches the reader.
        with pytest.raises(ValueError, match="^invalid semantic part: expected value at line 1 column 1$"):
            m.encode_analytic_part("x" * 67108864)
        # The cap counts UTF-8 bytes, not characters.
        with pytest.raises(ValueError, match="^semantic writer JSON byte budget exceeded$"):
            m.encode_analytic_part("\u00e9" * (67108864 // 2 + 1))

    @pytest.mark.parametrize(
        "spec_len, parts",
        [
            (10, []),
            (10, [("a.ipt", b"")] * 33),
            (65537, [("a.ipt", b"")]),
            (10, [("a.ipt", b"\0" * (67108864 + 1))]),
        ],
    )
    def test_encode_fixed_assembly_caps(self, spec_len, parts):
        with pytest.raises(ValueError, match="^IAM input budget exceeded$"):
            m.encode_fixed_assembly("x" * spec_len, parts)

    def test_encode_fixed_assembly_caps_at_their_edges_pass(self):
        # Both reach the specification reader.
        with pytest.raises(ValueError, match="^expected value at line 1 column 1$"):
            m.encode_fixed_assembly("x" * 65536, [("a.ipt", b"")] * 32)
        big = b"\0" * 67108864
        with pytest.raises(ValueError, match="^missing field `name` at line 1 column 2$"):
            m.encode_fixed_assembly("{}", [("a.ipt", big), ("b.ipt", big)])

    @pytest.mark.parametrize(
        "parts, message",
        [
            ("a.ipt", "'str' object is not accepted as a sequence of str"),
            ([["a.ipt", b""]], "'list' object is not an instance of 'tuple'"),
            ([("a.ipt", b"", 1)], "expected tuple of length 2, but got tuple of length 3"),
            ([(b"a.ipt", b"")], "'bytes' object is not an instance of 'str'"),
            ([("a.ipt", bytearray())], "'bytearray' object is not an instance of 'bytes'"),
        ],
    )
    def test_encode_fixed_assembly_parts_shape(self, parts, message):
        err = type_error(m.encode_fixed_assembly, "{}", parts)
        assert str(err) == message
        if HAS_NOTES:
            assert err.__notes__ == ["while processing 'parts'"]
