"""read() and inspect(include_candidates=True) over the real documents.

Every part is read; what came back is pinned per document in
read_corpus_outcomes.tsv beside this file (the status, the selection's
status, the reason when no model came back, and the body, face and edge
counts of a model). Set PLENWICK_WRITE_READ_OUTCOMES=1 to rewrite the table
after a deliberate change, and review the difference.
"""

import dataclasses
import hashlib
import json
import os
from collections import Counter
from pathlib import Path

import pytest

import plenwick._plenwick as m

OUTCOMES = Path(__file__).with_name("read_corpus_outcomes.tsv")
COLUMNS = ["sha256", "path", "status", "selection", "reason", "bodies", "faces", "edges"]


def entity_refs(value, found):
    """Every EntityRef inside a model object, depth first."""
    if type(value).__name__ == "EntityRef":
        found.append(value.index)
    elif dataclasses.is_dataclass(value):
        for field in dataclasses.fields(value):
            entity_refs(getattr(value, field.name), found)
    elif isinstance(value, tuple):
        for item in value:
            entity_refs(item, found)
    return found


def model_census(model):
    """(bodies, faces, edges) of a model whose every reference lies inside its table."""
    count = len(model.entities)
    for position, entity in enumerate(model.entities):
        raw = getattr(entity, "raw", entity)
        assert raw.index == position
        for ref in entity_refs(entity, []):
            assert ref == -1 or 0 <= ref < count, (position, ref)
    kinds = Counter(type(e).__name__ for e in model.entities)
    return kinds["BodyEntity"], kinds["FaceEntity"], kinds["EdgeEntity"]


def relative(path, corpus_root):
    return path.relative_to(corpus_root / "files").as_posix()


def read_outcome(path, data):
    text, model, sab = m.read(data, path.name)
    result = json.loads(text)
    selection = result["geometry"]["selection"]
    decoded = result["status"] == "decoded_subset"
    assert (model is not None) == decoded, path
    if decoded:
        assert result["diagnostics"] == []
        assert result["document"]["stages"]["geometry"] == "decoded_subset"
        carrier = result["carrier"]
        assert len(sab) == carrier["kernel_end"] - carrier["kernel_offset"]
        candidate = next(c for c in result["geometry"]["candidates"] if c["id"] == selection["selected_id"])
        assert candidate["kernel_sha256"] == hashlib.sha256(sab).hexdigest()
        bodies, faces, edges = model_census(model)
        analysis = result["model_analysis"]
        assert len(analysis["bodies"]) == bodies
        assert analysis["active_records"] + analysis["opaque_history"] == len(model.entities)
        assert model.metadata.format_label == (
            f"inventor/rse31/meta8/segment{carrier['segment_major']}/sab{carrier['save_version']}")
        reason = ""
    else:
        (reason,) = result["diagnostics"]
        warning = result["document"]["diagnostics"][-1]
        assert warning["code"] == "geometry.extraction_failed" and warning["message"] == reason
        assert warning["profile"] is not None
        bodies = faces = edges = ""
        # Stored SAB bytes come back exactly when a parsed carrier was selected.
        assert (sab is not None) == (result["carrier"] is not None)
    return result, [result["status"], selection["status"], reason, str(bodies), str(faces), str(edges)]


@pytest.fixture(scope="module")
def part_outcomes(corpus):
    outcomes = {}
    results = {}
    for path in corpus:
        if path.suffix.lower() != ".ipt":
            continue
        data = path.read_bytes()
        sha = hashlib.sha256(data).hexdigest()
        result, row = read_outcome(path, data)
        outcomes[sha] = row
        results[sha] = (path, result)
    return outcomes, results


def corpus_root(corpus):
    for parent in corpus[0].parents:
        if parent.name == "files":
            return parent.parent
    raise AssertionError("corpus layout")


def test_read_every_corpus_part(corpus, part_outcomes):
    outcomes, results = part_outcomes
    root = corpus_root(corpus)
    rows = {sha: [relative(results[sha][0], root)] + row for sha, row in outcomes.items()}
    if os.environ.get("PLENWICK_WRITE_READ_OUTCOMES"):
        with OUTCOMES.open("w", encoding="utf-8") as f:
            f.write("\t".join(COLUMNS) + "\n")
            for sha in sorted(rows):
                f.write("\t".join([sha] + rows[sha]) + "\n")
    expected = {}
    with OUTCOMES.open(encoding="utf-8") as f:
        assert f.readline().rstrip("\n").split("\t") == COLUMNS
        for line in f:
            cols = line.rstrip("\n").split("\t")
            expected[cols[0]] = cols[1:]
    assert rows == expected


# Transforms as saved parts store them in binary SAB (four vectors, the scale,
# three Booleans): (document, SAB byte of the record, its rotate flag).
STORED_TRANSFORMS = [
    ("EriveltonGualter+Power-Assisted-Wheelchair/Rura_pionowa_podnóżka.ipt", 225, False),
    ("terencelee-uni+Inventor/Automoblox Vehicle Body Part.ipt", 353, True),
]


def test_stored_transforms_come_back_typed(corpus):
    root = corpus_root(corpus)
    identity = (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0)
    for name, sab_byte, rotate in STORED_TRANSFORMS:
        path = root / "files" / name
        text, model, sab = m.read(path.read_bytes(), path.name)
        carrier = json.loads(text)["carrier"]
        transforms = [e for e in model.entities if getattr(e, "raw", e).type_name == "transform"]
        assert [type(e).__name__ for e in transforms] == ["TransformEntity"], name
        (transform,) = transforms
        assert transform.raw.span.start == carrier["kernel_offset"] + sab_byte, name
        assert sab[sab_byte:sab_byte + 11] == b"\x0d\x09transform"
        assert transform.matrix == identity and transform.scale == 1.0, name
        assert (transform.rotate, transform.reflect, transform.shear) == (rotate, False, False), name
        assert all(d.code != "sab.entity_schema_unsupported" for d in model.diagnostics), name


def test_candidate_statuses_over_the_corpus(part_outcomes):
    _, results = part_outcomes
    for path, result in results.values():
        geometry = result["geometry"]
        assert geometry["status"] in ("complete", "partial"), path
        for candidate in geometry["candidates"]:
            assert candidate["record_type"] == "f645595c-11d5-1333-1000-60a6bba647b5"
            if candidate["profile_status"] == "unsupported":
                carrier = candidate["carrier"]
                assert candidate["diagnostics"][0]["message"] == (
                    f"unsupported segment/SAB profile {carrier['segment_major']}/{carrier['save_version']}")
        # A model came back only for one of the five supported stored-table profiles.
        if result["status"] == "decoded_subset":
            carrier = result["carrier"]
            assert (carrier["segment_major"], carrier["save_version"]) in {
                (19, 22000), (25, 22600), (26, 22700), (28, 22900), (31, 23200)}


def test_inspect_with_candidates_over_the_corpus(corpus):
    for path in corpus:
        data = path.read_bytes()
        scanned = json.loads(m.inspect(data, path.name, include_candidates=True))
        plain = json.loads(m.inspect(data, path.name))
        geometry = scanned.pop("geometry")
        plain.pop("geometry")
        assert scanned == plain, path
        assert geometry["source_sha256"] == hashlib.sha256(data).hexdigest()
        assert geometry["selection"]["status"] == "not_requested"
        if path.suffix.lower() != ".ipt":
            assert geometry["candidates"] == [] or scanned["kind"] == "part", path
