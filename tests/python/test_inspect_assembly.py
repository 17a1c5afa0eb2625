"""inspect_assembly on built documents: references, occurrences and their
placements in millimetres, the kind gate, and the refusals of the read pipeline."""

import hashlib
import json
import threading

import pytest

import plenwick._plenwick as m


def inspect(data, source_id="doc.iam", limits_json=None):
    return json.loads(m.inspect_assembly(data, source_id, limits_json))


def test_placed_assembly_resolves_every_occurrence(testkit):
    data = testkit.build_assembly(occurrences=3)
    result = inspect(data)
    assert list(result) == ["api_version", "source_id", "source_sha256", "kind", "status", "current_state", "ufrx",
                            "occurrences", "diagnostics"]
    assert result["api_version"] == 1
    assert result["kind"] == "assembly"
    assert (result["status"], result["current_state"]) == ("decoded_subset", "unverified")
    assert result["diagnostics"] == []
    assert result["source_sha256"] == hashlib.sha256(data).hexdigest()

    ufrx = result["ufrx"]
    assert (ufrx["status"], ufrx["schema"], ufrx["occurrence_count"]) == ("decoded_subset", 15, 3)
    assert ufrx["save_version"][2] == 31
    assert ufrx["references"][0]["library_id"] == -1
    assert ufrx["references"][0]["occurrence_count"] == 3
    assert ufrx["opaque_tail"]["stream"] == "/UFRxDoc"

    occurrences = result["occurrences"]
    assert [o["status"] for o in occurrences] == ["resolved"] * 3
    assert [o["name"] for o in occurrences] == ["Bracket:1", "Bracket:2", "Bracket:3"]
    assert occurrences[0]["local_transform_mm"] == [[1.0, 0.0, 0.0, 10.0], [0.0, 1.0, 0.0, 20.0],
                                                    [0.0, 0.0, 1.0, -10.0], [0.0, 0.0, 0.0, 1.0]]
    third = occurrences[2]
    assert third["local_transform_mm"][0] == [0.0, -1.0, 0.0, 30.0]
    assert third["placement"]["transform_cm"][0] == [0.0, -1.0, 0.0, 3.0]
    assert third["placement"]["evidence"]["source"]["byte_domain"] == "inflated_stream"
    assert third["identity"]["occurrence_id"] == 3
    assert (third["suppressed"], third["visible"], third["substitute"]) == (False, None, None)


def test_suppression_comes_from_the_reference_state(testkit):
    result = inspect(testkit.build_assembly(occurrences=1, suppressed=True))
    assert result["occurrences"][0]["suppressed"] is True


def test_part_reports_its_identity(testkit):
    result = inspect(testkit.build_part_with_ufrx(), "bracket.ipt")
    assert (result["kind"], result["status"], result["ufrx"]["status"]) == ("part", "decoded_subset", "identity_only")
    assert result["ufrx"]["original_filename"] == "Bracket.ipt"
    assert result["occurrences"] == [] and result["diagnostics"] == []


@pytest.mark.parametrize("kind", ["drawing", "presentation"])
def test_other_kinds_are_no_error(testkit, kind):
    result = inspect(testkit.build_document(kind=kind))
    assert (result["kind"], result["status"], result["ufrx"]["status"]) == (kind, "unavailable", "")
    assert [(d["code"], d["message"]) for d in result["diagnostics"]] == [
        ("assembly.document_kind", "only IPT/IAM saved references are admitted")]


def test_conflicting_identification_meets_the_kind_gate(testkit):
    result = inspect(testkit.build_assembly(part_class=True))
    assert result["diagnostics"][0]["code"] == "assembly.document_kind"


def test_unbound_occurrences_when_records_are_unreadable(testkit):
    result = inspect(testkit.build_assembly(databases=False))
    assert result["status"] == "partial"
    assert [o["status"] for o in result["occurrences"]] == ["unresolved_identity"] * 2
    assert result["occurrences"][0]["local_transform_mm"] is None
    assert result["diagnostics"][0]["message"] == "assembly requires one schema-31 database; binding is unresolved"


def test_refusals_of_the_read_pipeline_raise(testkit):
    data = testkit.build_assembly(occurrences=1)
    with pytest.raises(ValueError, match="^source identifier is empty$"):
        m.inspect_assembly(data, "")
    with pytest.raises(ValueError, match="^file byte limit exceeded$"):
        m.inspect_assembly(data, "s", json.dumps({"max_file_bytes": len(data) - 1}))
    assert inspect(data, limits_json=json.dumps({"max_file_bytes": len(data)}))["status"] == "decoded_subset"
    with pytest.raises(ValueError, match="^invalid limits: "):
        m.inspect_assembly(data, "s", "{")
    with pytest.raises(TypeError):
        m.inspect_assembly("not bytes", "s")


def test_threads_share_nothing(testkit):
    documents = [testkit.build_assembly(occurrences=n) for n in (1, 5, 40)] + [testkit.build_part_with_ufrx()]
    expected = [m.inspect_assembly(d, "doc") for d in documents]
    results = [None] * (len(documents) * 8)

    def work(i):
        results[i] = m.inspect_assembly(documents[i % len(documents)], "doc")

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == expected * 8
