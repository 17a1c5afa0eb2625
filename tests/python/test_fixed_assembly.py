"""inspect_authored_part and encode_fixed_assembly through the module:
every part that the part writer did not write is refused with its reason,
and the specification is read and checked before anything is written."""
import json

import pytest

from conftest import corpus_documents
from plenwick import _plenwick as m

IDENTITY_PROFILE = "IAM requires an IPT with the observed schema15/major31 identity profile"
NOT_PORTABLE = "IAM part path must be a portable relative .ipt path"
AMBIGUOUS = "IAM part path contains an ambiguous or escaping component"


def refusal(fn, *args):
    with pytest.raises(ValueError) as info:
        fn(*args)
    return str(info.value)


@pytest.mark.parametrize(
    "filename, expected",
    [
        ("part.ipx", NOT_PORTABLE),
        ("part.ipt ", NOT_PORTABLE),
        ("a:b.ipt", NOT_PORTABLE),
        ("", NOT_PORTABLE),
        ("a" * 237 + ".ipt", NOT_PORTABLE),
        ("\U0001F529" * 119 + ".ipt", NOT_PORTABLE),  # 242 UTF-16 units
        ("con.ipt", AMBIGUOUS),
        ("Com1.ipt", AMBIGUOUS),
        ("lpt\u00b3.ipt", AMBIGUOUS),
        ("../part.ipt", AMBIGUOUS),
        ("/part.ipt", AMBIGUOUS),
        ("dir./part.ipt", AMBIGUOUS),
        ("dir/part.ipt", "IAM encoding requires same-folder IPT filenames"),
    ],
)
def test_file_names_are_checked_before_the_bytes(filename, expected):
    assert refusal(m.inspect_authored_part, b"", filename) == expected


def test_names_at_their_limits_reach_the_document():
    for name in ("a" * 236 + ".ipt", "\U0001F529" * 118 + ".ipt", "com0.ipt", "con1.ipt", ".ipt", "part.IPT"):
        assert refusal(m.inspect_authored_part, b"", name) == "IAM part bytes outside the supported limit"


def test_built_documents_are_refused(testkit):
    assert refusal(m.inspect_authored_part, testkit.build_assembly(2), "a.ipt") == IDENTITY_PROFILE
    # A part with an identity in its reference stream but none of the part writer's layout.
    assert refusal(m.inspect_authored_part, testkit.build_part_with_ufrx(), "a.ipt") == \
        "IAM input is outside the initial single-solid IPT writer profile"
    # Not a compound file: the reader's own text.
    assert refusal(m.inspect_authored_part, b"x" * 600, "a.ipt").startswith("CFB: ")


def test_real_parts_are_refused(corpus):
    parts = [p for p in corpus_documents() if p.suffix.lower() == ".ipt"][:12]
    if not parts:
        pytest.skip("no corpus parts")
    for path in parts:
        reason = refusal(m.inspect_authored_part, path.read_bytes(), "part.ipt")
        assert reason in (IDENTITY_PROFILE, "IAM input is outside the initial single-solid IPT writer profile"), \
            (path.name, reason)


SPEC = {"name": "Assembly", "part_number": "P-1", "occurrences": [{"part": 0, "name": "Part:1"}]}


@pytest.mark.parametrize(
    "spec, expected",
    [
        ({**SPEC, "occurrences": []}, "expected 1..32 occurrences"),
        ({**SPEC, "occurrences": [{"part": 0, "name": f"n{i}"} for i in range(33)]}, "expected 1..32 occurrences"),
        ({**SPEC, "extra": 1}, "unknown field `extra`, expected one of `name`, `part_number`, `occurrences` "
                               "at line 1 column 90"),
        ({"name": "A", "part_number": "P"}, "missing field `occurrences` at line 1 column 30"),
        (["A", "P", [[-1, "n"]]], "invalid value: integer `-1`, expected usize at line 1 column 13"),
    ],
)
def test_specification_failures_come_before_the_parts(spec, expected):
    assert refusal(m.encode_fixed_assembly, json.dumps(spec, separators=(",", ":")), [("a.ipt", b"x")]) == expected


def test_part_refusals_pass_through_unchanged(testkit):
    spec = json.dumps(SPEC)
    assert refusal(m.encode_fixed_assembly, spec, [("a.ipx", b"x")]) == NOT_PORTABLE
    assert refusal(m.encode_fixed_assembly, spec, [("a.ipt", testkit.build_assembly(1))]) == IDENTITY_PROFILE
    # The first failing part in the given order ends the call.
    assert refusal(m.encode_fixed_assembly, spec, [("a.ipt", b""), ("con.ipt", b"")]) == \
        "IAM part bytes outside the supported limit"
