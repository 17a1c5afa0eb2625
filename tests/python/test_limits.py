"""Budgets: the limits JSON, the hard limits and the order of the checks before any work."""

import json

import pytest

import plenwick._plenwick as m

LIMIT_FIELDS = [
    ("max_file_bytes", 134217728), ("max_stream_bytes", 67108864), ("max_inflated_bytes", 67108864),
    ("max_records", 500000), ("max_streams", 65536), ("max_property_bytes", 16777216),
    ("max_property_items", 100000), ("max_property_depth", 16), ("max_total_inflated_bytes", 134217728),
    ("max_candidates", 256),
]
DRAWING_FIELDS = [
    ("max_field_values", 1000000), ("max_sheets", 256), ("max_views", 4096), ("max_display_items", 100000),
    ("max_polyline_points", 1000000), ("max_text_bytes", 16777216), ("max_reference_visits", 3000000),
    ("max_nesting_depth", 128), ("max_image_bytes", 16777216), ("max_image_pixels", 16777216),
    ("max_output_bytes", 100663296),
]


def test_default_functions_write_the_tables():
    text = m.default_limits()
    assert text == json.dumps(dict(LIMIT_FIELDS), separators=(",", ":"))
    drawing = m.default_drawing_limits()
    assert drawing == json.dumps(dict(DRAWING_FIELDS), separators=(",", ":"))


def reader_error(limits_json, data=b"x"):
    with pytest.raises(ValueError) as info:
        m.inspect(data, "s", limits_json=limits_json)
    return str(info.value)


@pytest.mark.parametrize(
    "limits_json, message",
    [
        ('{"max_candidates":257}', "max_candidates exceeds hard limit 256"),
        ('{"max_candidates":999,"max_file_bytes":999999999999}', "max_file_bytes exceeds hard limit 134217728"),
        ('{"max_records":10,"max_records":20}', "invalid limits: duplicate field `max_records` at line 1 column 32"),
        ('{"max_record":10}', "invalid limits: unknown field `max_record`, expected one of "
                              + ", ".join(f"`{name}`" for name, _ in LIMIT_FIELDS) + " at line 1 column 14"),
        ('{"max_streams":-1}', "invalid limits: invalid value: integer `-1`, expected u64 at line 1 column 17"),
        ('{"max_streams":1.0}', "invalid limits: invalid type: floating point `1.0`, expected u64 at line 1 column 18"),
        ('{"max_streams":1e21}', "invalid limits: invalid type: floating point `1e21`, expected u64 at line 1 column 19"),
        ('{"max_streams":1e-7}', "invalid limits: invalid type: floating point `1e-7`, expected u64 at line 1 column 19"),
        ('{"max_streams":18446744073709551616}',
         "invalid limits: invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 35"),
        ('{"max_streams":"5"}', 'invalid limits: invalid type: string "5", expected u64 at line 1 column 18'),
        ('{"max_streams":null}', "invalid limits: invalid type: null, expected u64 at line 1 column 19"),
        ("null", "invalid limits: invalid type: null, expected struct Limits at line 1 column 4"),
        ("", "invalid limits: EOF while parsing a value at line 1 column 0"),
        ("[" + ",".join(["1"] * 11) + "]", "invalid limits: trailing characters at line 1 column 22"),
    ],
)
def test_limits_json_errors(limits_json, message):
    assert reader_error(limits_json) == message


def test_limits_forms_and_the_size_test():
    # Limits that pass let the document through to the compound-file reader.
    for form in (m.default_limits(), "{}", "[]", "[1]", '{"max_file_bytes":1}'):
        with pytest.raises(ValueError, match="^CFB: "):
            m.inspect(b"x", "s", limits_json=form)
    # A document of exactly max_file_bytes passes; one byte more does not.
    assert reader_error('{"max_file_bytes":10}', b"\0" * 11) == "file byte limit exceeded"
    assert reader_error("[0]", b"x") == "file byte limit exceeded"
    with pytest.raises(ValueError, match="^CFB: "):
        m.read(b"\0" * 10, "s", limits_json='{"max_file_bytes":10}')
    # An empty document passes a zero limit.
    with pytest.raises(ValueError, match="^CFB: "):
        m.read(b"", "s", limits_json='{"max_file_bytes":0}')


@pytest.mark.parametrize("fn", [m.read, m.inspect, m.inspect_assembly, m.read_drawing])
def test_every_document_reader_tests_limits_before_size(fn):
    with pytest.raises(ValueError, match="^max_streams exceeds hard limit 65536$"):
        fn(b"\0" * 20, "s", limits_json='{"max_streams":65537,"max_file_bytes":1}')
    with pytest.raises(ValueError, match="^file byte limit exceeded$"):
        fn(b"\0" * 20, "s", limits_json='{"max_file_bytes":1}')


@pytest.mark.parametrize(
    "limits_json, drawing_limits_json, data, message",
    [
        (None, '{"max_output_bytes":100663297}', b"x", "drawing max_output_bytes exceeds hard limit 100663296"),
        ("null", "null", b"x", "invalid limits: invalid type: null, expected struct Limits at line 1 column 4"),
        (None, "null", b"x",
         "invalid drawing limits: invalid type: null, expected struct DrawingLimits at line 1 column 4"),
        ('{"max_file_bytes":0}', '{"max_views":4097}', b"x", "drawing max_views exceeds hard limit 4096"),
        ('{"max_file_bytes":0}', None, b"x", "file byte limit exceeded"),
    ],
)
def test_read_drawing_check_order(limits_json, drawing_limits_json, data, message):
    with pytest.raises(ValueError) as info:
        m.read_drawing(data, "s", limits_json, drawing_limits_json)
    assert str(info.value) == message
