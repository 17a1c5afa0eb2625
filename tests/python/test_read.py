"""read() and inspect(include_candidates=True) end to end, on parts built by the fixture builder."""

import json
import sys

import pytest

import plenwick._plenwick as m

RESULT_KEYS = ["source_id", "root_clsid", "kind", "streams", "status", "diagnostics", "carrier", "model_analysis",
               "document", "geometry"]
GEOMETRY_KEYS = ["api_version", "source_sha256", "status", "segments", "candidates", "selection", "diagnostics"]
SEGMENT_KEYS = ["token", "meta_source", "bulk_source", "segment_id", "name", "registry_indices", "status",
                "meta_compressed_source", "meta_codec", "meta_expanded_bytes", "meta_state_words", "record_count"]
CANDIDATE_KEYS = ["id", "segment_index", "registry_index", "segment_id", "record_ordinal", "record_type",
                  "record_source", "compressed_source", "kernel_source", "kernel_relative_source", "kernel_sha256",
                  "header", "footer_source", "carrier", "table_status", "profile_status", "solved_records",
                  "solved_source", "history_source", "database_binding", "state_binding", "suppression",
                  "history_replay", "diagnostics"]
HEADER_KEYS = ["state", "kind", "value", "schema", "source", "interpretation"]
CARRIER_KEYS = ["stream", "source_id", "record_ordinal", "segment_major", "kernel_offset", "kernel_end", "codec",
                "expanded_bytes", "meta_expanded_bytes", "selected_key", "enabled", "delta_state",
                "history_reference", "save_version", "integer_width", "header_scale", "has_history"]
SELECTION_KEYS = ["policy", "requested_id", "selected_id", "status", "basis", "state_verification", "reason"]
ANALYSIS_KEYS = ["active_records", "typed_records", "raw_types", "opaque_history", "complete_traversal", "bodies"]
BODY_KEYS = ["body_index", "visited_entities", "complete_traversal", "unresolved_geometry",
             "null_geometry_references"]
EVIDENCE_KEYS = ["source_id", "stream", "byte_domain", "start_offset", "end_offset"]


def part(testkit, kernels=({},), **kwargs):
    return testkit.build_document(kind="part", kernels=list(kernels), **kwargs)


def read_json(data, **kwargs):
    text, model, sab = m.read(data, "bracket.ipt", **kwargs)
    assert text == json.dumps(json.loads(text), separators=(",", ":"), ensure_ascii=False)
    return json.loads(text), model, sab


def assert_extraction_failed(result, reason):
    assert result["status"] == "geometry_unavailable"
    assert result["diagnostics"] == [reason]
    warning = result["document"]["diagnostics"][-1]
    assert warning["code"] == "geometry.extraction_failed" and warning["severity"] == "warning"
    assert warning["message"] == reason
    assert warning["profile"] == result["document"]["geometry_profile"]
    return warning


def test_read_a_part_with_its_stored_model(testkit):
    data = part(testkit)
    result, model, sab = read_json(data)
    assert list(result) == RESULT_KEYS
    assert result["status"] == "decoded_subset" and result["diagnostics"] == []
    assert sab == testkit.small_solid_sab()

    geometry = result["geometry"]
    assert list(geometry) == GEOMETRY_KEYS
    assert geometry["status"] == "complete" and geometry["diagnostics"] == []
    assert all(list(s) == SEGMENT_KEYS for s in geometry["segments"])
    (candidate,) = geometry["candidates"]
    assert list(candidate) == CANDIDATE_KEYS
    assert list(candidate["header"]) == HEADER_KEYS and list(candidate["carrier"]) == CARRIER_KEYS
    assert list(candidate["record_source"]) == EVIDENCE_KEYS
    assert candidate["kernel_relative_source"]["byte_domain"] == "kernel"
    assert candidate["database_binding"] == candidate["state_binding"] == candidate["suppression"] == "unresolved"
    assert candidate["header"]["interpretation"] == "unresolved"
    assert candidate["id"] == f"{geometry['source_sha256']}:{geometry['segments'][candidate['segment_index']]['token']}:1"
    assert candidate["kernel_sha256"] == __import__("hashlib").sha256(sab).hexdigest()

    selection = geometry["selection"]
    assert list(selection) == SELECTION_KEYS
    assert selection == {"policy": "sole_stored_table", "requested_id": None, "selected_id": candidate["id"],
                         "status": "selected", "basis": "sole_structurally_located_stored_candidate",
                         "state_verification": "unverified", "reason": None}

    carrier = result["carrier"]
    assert carrier == candidate["carrier"]
    assert carrier["save_version"] == 23200 and carrier["segment_major"] == 31 and carrier["header_scale"] == 10.0
    assert carrier["kernel_end"] - carrier["kernel_offset"] == len(sab)
    assert result["document"]["stages"]["geometry"] == "decoded_subset"
    assert result["document"]["geometry_profile"] == {"rse_db_schema": 31, "segment_major": 31, "sab_version": 23200}

    analysis = result["model_analysis"]
    assert list(analysis) == ANALYSIS_KEYS and list(analysis["bodies"][0]) == BODY_KEYS
    assert analysis["active_records"] == 12 and analysis["typed_records"] == 11
    assert analysis["raw_types"] == {"asmheader": 1}
    assert analysis["complete_traversal"] is True
    assert analysis["bodies"][0]["visited_entities"] == 11

    tarn = pytest.importorskip("tarn_well.model")
    assert isinstance(model, tarn.AcisModel)
    assert len(model.entities) == 12
    assert model.metadata.format_label == "inventor/rse31/meta8/segment31/sab23200"
    assert model.diagnostics[-1].code == "inventor.geometry_scope"


def test_inspect_with_candidates_differs_only_in_geometry(testkit):
    data = part(testkit)
    plain = json.loads(m.inspect(data, "bracket.ipt"))
    scanned = json.loads(m.inspect(data, "bracket.ipt", include_candidates=True))
    assert plain["geometry"]["status"] == "not_scanned"
    assert scanned["geometry"]["status"] == "complete" and len(scanned["geometry"]["candidates"]) == 1
    assert scanned["geometry"]["selection"]["policy"] == scanned["geometry"]["selection"]["status"] == "not_requested"
    assert scanned["document"]["stages"]["geometry"] == "not_attempted"
    assert scanned["carrier"] is None and scanned["model_analysis"] is None
    del plain["geometry"], scanned["geometry"]
    assert plain == scanned


@pytest.mark.parametrize("kind", ["assembly", "drawing", "presentation"])
def test_read_of_another_kind_returns_json_alone(testkit, kind):
    data = testkit.build_document(kind=kind)
    result, model, sab = read_json(data, candidate_id="x")
    assert model is None and sab is None
    selection = result["geometry"]["selection"]
    assert selection["policy"] == "explicit_candidate" and selection["requested_id"] == "x"
    assert selection["status"] == "unavailable"
    reason = "only part geometry is admitted; assembly/drawing inventory is retained"
    assert selection["reason"] == reason
    warning = assert_extraction_failed(result, reason)
    assert warning["source"] is None and warning["record"] is None
    assert result["document"]["stages"]["geometry"] == "unavailable"


def candidate_ids(testkit, data):
    return [c["id"] for c in json.loads(m.inspect(data, "s", include_candidates=True))["geometry"]["candidates"]]


@pytest.mark.parametrize(
    "build, request_of, status, reason",
    [
        (lambda t: part(t), lambda ids: {"require_current_state": True, "candidate_id": ids[0]}, "state_unverified",
         "No profile has a vendor-qualified current Model State binding; stored-table selection cannot satisfy "
         "require_current_state"),
        (lambda t: part(t), lambda ids: {"candidate_id": ids[0].upper()}, "not_found",
         "candidate_id is absent from this exact input; no fallback selection"),
        (lambda t: part(t, ({}, {})), lambda ids: {}, "ambiguous",
         "expected one typed kernel carrier, found 2; no active-state selection rule"),
        (lambda t: part(t, ()), lambda ids: {}, "unavailable",
         "expected one typed kernel carrier, found 0; no active-state selection rule"),
        (lambda t: part(t, second_brep=True), lambda ids: {}, "ambiguous",
         "multiple PmBRep segments require explicit stored-candidate selection"),
        (lambda t: part(t, ({"enabled": 0},)), lambda ids: {}, "state_unverified",
         "carrier enabled=false is outside automatic selection; suppression semantics are unresolved"),
        (lambda t: part(t, databases=False), lambda ids: {}, "database_unresolved",
         "automatic selection requires one decoded RSeDb; database identity/state remains unresolved"),
        (lambda t: part(t, brep_major=30), lambda ids: {}, "incomplete",
         "candidate inventory incomplete: unsupported PmBRep segment major 30"),
    ],
    ids=["current-state", "id-case", "two-candidates", "no-candidate", "two-brep-segments", "disabled",
         "no-database", "major-30"],
)
def test_refused_selection_is_reported_not_raised(testkit, build, request_of, status, reason):
    data = build(testkit)
    request = request_of(candidate_ids(testkit, data) or ["none"])
    result, model, sab = read_json(data, **request)
    assert model is None and sab is None
    selection = result["geometry"]["selection"]
    assert selection["status"] == status and selection["reason"] == reason
    assert selection["selected_id"] is None and selection["basis"] is None
    assert selection["requested_id"] == request.get("candidate_id")
    warning = assert_extraction_failed(result, reason)
    assert warning["source"] is None
    assert result["document"]["stages"]["geometry"] == "unavailable"


def test_explicit_selection_resolves_two_brep_segments(testkit):
    data = part(testkit, second_brep=True)
    (candidate_id,) = candidate_ids(testkit, data)
    result, model, sab = read_json(data, candidate_id=candidate_id)
    assert result["status"] == "decoded_subset"
    assert result["geometry"]["selection"]["basis"] == "user_requested_stored_candidate"
    assert sab == testkit.small_solid_sab()
    assert result["geometry"]["status"] == "complete"


@pytest.mark.parametrize(
    "kernel, major, reason",
    [
        ({"sab": "22700"}, 25, "unsupported segment/SAB profile 25/22700"),
        ({"sab": b"not sab"}, 31, "SAB byte 0: unrecognized binary signature"),
        ({"sab": "delta"}, 31, "A delta_state starts at the shared decoder's first-record boundary; no solved table "
                               "is available and replay is not implemented; SAB byte "),
    ],
    ids=["unsupported-profile", "not-sab", "history-only"],
)
def test_failed_extraction_still_returns_the_stored_sab(testkit, kernel, major, reason):
    stored = {"22700": lambda: testkit.small_solid_sab(22700), "delta": testkit.delta_state_first_sab}.get(
        kernel["sab"], lambda: kernel["sab"])()
    data = part(testkit, ({"sab": stored},), brep_major=major)
    text, model, sab = m.read(data, "bracket.ipt")
    result = json.loads(text)
    assert model is None and sab == stored
    assert result["diagnostics"][0].startswith(reason)
    warning = assert_extraction_failed(result, result["diagnostics"][0])
    carrier = result["carrier"]
    assert warning["source"] == {"source_id": "bracket.ipt", "stream": carrier["stream"],
                                 "byte_domain": "inflated_stream", "start_offset": carrier["kernel_offset"],
                                 "end_offset": carrier["kernel_end"]}
    assert warning["record"] == carrier["record_ordinal"] == 1
    assert result["document"]["stages"]["geometry"] == "carrier_selected"
    assert result["document"]["geometry_profile"]["segment_major"] == major
    assert result["model_analysis"] is None


def test_carrier_that_does_not_parse_gives_no_bytes(testkit):
    data = part(testkit, ({"terminator": 0},))
    result, model, sab = read_json(data)
    assert model is None and sab is None
    assert result["geometry"]["selection"]["status"] == "selected"
    warning = assert_extraction_failed(result, "invalid carrier footer")
    assert result["carrier"] is None and warning["source"] is None
    assert result["document"]["stages"]["geometry"] == "unavailable"


def test_model_package_is_imported_only_for_a_model(testkit, monkeypatch):
    monkeypatch.setitem(sys.modules, "tarn_well.model", None)
    with pytest.raises(ImportError):
        m.read(part(testkit), "bracket.ipt")
    # Without a model nothing is imported.
    text, model, sab = m.read(part(testkit, ({}, {})), "bracket.ipt")
    assert model is None and sab is None and json.loads(text)["status"] == "geometry_unavailable"


def test_read_errors_before_the_document_work(testkit):
    data = part(testkit)
    with pytest.raises(ValueError, match="^source identifier is empty$"):
        m.read(data, "")
    with pytest.raises(ValueError, match="^file byte limit exceeded$"):
        m.read(data, "", limits_json=json.dumps({"max_file_bytes": len(data) - 1}))
    with pytest.raises(ValueError, match="^CFB has no Inventor segment registry$"):
        m.read(testkit.build_document(kind="other", registry=False), "s")


def test_candidate_budget_limits_the_scan(testkit):
    data = part(testkit, ({}, {}, {}))
    result, model, sab = read_json(data, limits_json='{"max_candidates":2}')
    geometry = result["geometry"]
    assert len(geometry["candidates"]) == 2 and geometry["status"] == "partial"
    assert [d["message"] for d in geometry["diagnostics"]] == ["kernel candidate count limit exceeded"]
    assert result["geometry"]["selection"]["status"] == "incomplete"
    assert model is None and sab is None


def test_a_long_source_id_is_one_str_shared_by_every_span(testkit):
    """Every span of a model names the same domain: the bridge hands out one str
    object for it, so a long identifier costs its length once, not once per entity."""
    tarn = pytest.importorskip("tarn_well.model")
    source_id = "s" * 1_000_000
    text, model, _ = m.read(part(testkit), source_id)
    result = json.loads(text)
    assert result["source_id"] == source_id
    raws = [e if isinstance(e, tarn.RawEntity) else e.raw for e in model.entities]
    domains = {id(r.span.domain) for r in raws} | {id(d.span.domain) for d in model.diagnostics if d.span}
    assert len(domains) == 1
    assert raws[0].span.domain == f"{source_id}:{result['carrier']['stream']}:inflated"


@pytest.mark.parametrize("call", ["inspect", "inspect+candidates", "read", "inspect_assembly"])
def test_a_long_source_id_stands_whole_in_every_place_of_the_json(testkit, call):
    """The result names the document in every evidence object and inside each carrier's
    identifier; with a long identifier (held once natively and joined into the str) the
    text is exactly the text under a short one with the identifier put in its places."""
    document = testkit.build_assembly(occurrences=2) if call == "inspect_assembly" else part(testkit)

    def run(source_id):
        if call == "inspect":
            return m.inspect(document, source_id)
        if call == "inspect+candidates":
            return m.inspect(document, source_id, include_candidates=True)
        if call == "read":
            return m.read(document, source_id)[0]
        return m.inspect_assembly(document, source_id)

    def escaped(text):
        return json.dumps(text, ensure_ascii=False)[1:-1]

    marker = "marker-id-7f3a"
    long_id = 'é"\\\n\x01' + "s" * 200_000 + "-end"
    short_text = run(marker)
    places = short_text.count(marker)
    assert places >= 3
    long_text = run(long_id)
    assert long_text == short_text.replace(escaped(marker), escaped(long_id))
    assert long_text.count(escaped(long_id)) == places
