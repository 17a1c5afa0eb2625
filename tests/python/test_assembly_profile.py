"""The committed assembly recipe profile is what its generator makes, and it
holds the relations the allocation relies on for one occurrence."""
import json
import subprocess
import sys
from collections import Counter
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
PROFILE = REPO / "profiles" / "assembly_profile.json"

SEGMENTS = ["AmDcSegment", "AmGraphicsSegment", "AmBrowserSegment", "AmAppSegment", "NBNotebookSegment",
            "AmRxSegment", "AmBREPSegment", "DesignViewSegment"]


@pytest.fixture(scope="module")
def profile():
    return json.loads(PROFILE.read_text(encoding="utf-8"))


def test_committed_profile_equals_a_fresh_generation(tmp_path):
    out = tmp_path / "assembly_profile.json"
    subprocess.run([sys.executable, str(REPO / "tools" / "gen_assembly_profile.py"), str(out)], check=True,
                   capture_output=True)
    assert out.read_bytes() == PROFILE.read_bytes()


# segment, records, per-occurrence positions, keyed records, allocator, registry state, nodes
SEGMENT_ROWS = [
    ("AmDcSegment", 37, [8, 21, 25, 26, 27, 36], 37, 41, [0, 3, 1, 37, 37, 6], 5),
    ("AmGraphicsSegment", 204, [10, 11, 32, 33, 34, 114, 115, 170, 171, 172], 69, 162, [0, 5, 1, 204, 72, 10], 9),
    ("AmBrowserSegment", 25, [12], 25, 112, [0, 4, 1, 25, 26, 13], 12),
    ("AmAppSegment", 201, [], 186, 1651, [0, 14, 4, 201, 186, 2], 1),
    ("NBNotebookSegment", 2, [], 2, 2, [0, 1, 1, 2, 2, 2], 1),
    ("AmRxSegment", 10, [2, 5, 7, 9], 6, 6, [0, 2, 1, 10, 6, 1], 0),
    ("AmBREPSegment", 6, [], 5, 5, [0, 2, 1, 6, 5, 1], 0),
    ("DesignViewSegment", 4, [], 4, 4, [0, 2, 1, 4, 4, 1], 0),
]


@pytest.mark.parametrize("segment,records,occ,keyed,allocator,registry_state,nodes", SEGMENT_ROWS)
def test_segment_rows_and_their_relations(profile, segment, records, occ, keyed, allocator, registry_state, nodes):
    owned = profile["graph"]["owners"][segment]
    table = next(t for t in profile["tables"]["owners"] if t["name"] == segment)
    assert len(owned) == records
    assert [i for i, r in enumerate(owned) if r["role"].startswith("occ/0/")] == occ
    assert all(r["role"] == (f"occ/0/{i}" if i in occ else f"base/{i}") for i, r in enumerate(owned))
    keys = [r["assigned_key"] for r in owned if r["assigned_key"] is not None]
    assert len(keys) == keyed and len(set(keys)) == keyed
    assert table["meta6"]["allocator"] == allocator == max(keys)
    assert table["registry_state"] == registry_state
    assert registry_state[3] == records and registry_state[5] == nodes + 1
    assert len(table["nodes"]) == len(profile["graph"]["registry_nodes"][segment]) == nodes
    for node in table["nodes"]:
        target = profile["graph"]["owners"][node["target_owner"]][node["target_ordinal"]]
        assert (target["class"], target["assigned_key"]) == (node["class"], node["key"])
    classes = {c["guid"] for c in table["classes"]}
    assert {r["class"] for r in owned} <= classes
    assert table["meta6"]["contexts"][0]["index"] == 0


def test_references_name_records_of_their_own_class(profile):
    for segment in SEGMENTS:
        owned = profile["graph"]["owners"][segment]
        by_role = {r["role"]: r for r in owned}
        nodes = set(profile["graph"]["registry_nodes"][segment])
        for record in owned:
            for field in record["recipe"].get("fields", []):
                if field["policy"] == "local-reference":
                    assert by_role[field["target_role"]]["class"] == field["target_class"]
                elif field["policy"] == "registry-reference":
                    assert field["target_node"] in nodes


def test_census_of_fields(profile):
    records = [r for s in SEGMENTS for r in profile["graph"]["owners"][s]]
    fields = [f for r in records for f in r["recipe"].get("fields", [])]
    assert (len(records), len(fields), len({r["class"] for r in records})) == (489, 11002, 151)
    assert Counter(f["policy"] for f in fields) == {"fixed": 10024, "local-reference": 606, "assigned-key": 332,
                                                    "registry-reference": 34, "document-state": 5,
                                                    "document-revision": 1}
    carriers = [(r["role"], r["assigned_key"], r["recipe"]["helper_role"]) for r in records
                if r["recipe"]["kind"] == "empty-asm-carrier"]
    assert carriers == [("base/24", 14, None), ("base/1", 2, "base/2")]


def test_ufrx_fields_groups_and_section_profile(profile):
    fields = profile["ufrx_fields"]
    names = [f["name"] for f in fields]
    assert len(fields) == 601
    reference = [i for i, n in enumerate(names) if n.startswith("reference_0_")]
    occurrence = [i for i, n in enumerate(names) if n.startswith("occurrence_0_")]
    assert reference == list(range(131, 145)) and occurrence == list(range(149, 393))
    assert [f["value"] for f in fields[:29]] == [15, 27, 31, 32, 18, 28, 3, 12, 7, 4, 1, 5, 1, 2, 7, 2, 3, 7, 0,
                                                 5, 5, 0, 1, 0, 1, 0, 3, 2, 2]
    assert [f["value"] for f in fields if f["name"].startswith("final_bounds_coordinate_")] == [0, 0, 0, 1, 1, 1]
    assert names[-1] == "final_sentinel" and fields[-1]["value"] == 4294967295
