/*
 * Runs the read pipeline on documents that the test kit builds around one kernel carrier, and
 * checks what geometry extraction adds to a DocumentReadResult. The success case compares the
 * model with a direct read_sab of the same bytes: spans are shifted by the carrier's
 * kernel_offset, and one scope diagnostic is appended. Extraction problems become a single
 * geometry.extraction_failed warning instead of a read error, and each case fixes whether the
 * carrier and kernel bytes survive. The last tests check the visit-budget arithmetic and how the
 * entry points differ only in their geometry object and stage words.
 */
#include <gtest/gtest.h>

#include "inspect/geometry_extraction.hpp"
#include "read_fixtures.hpp"
#include "support/kernel_builder.hpp"
#include "support/sab_fixtures.hpp"

namespace plenwick::inspect {
namespace {

using test::read_ok;
using test::with_sab;
using testkit::CarrierLayout;

// The profile triple reads rse_db_schema, segment_major and sab_version, in the key order that the
// JSON output uses, so the registry, the segment and the SAB header each supply one value.
TEST(GeometryExtraction, SelectedSolvedTable) {
    const Bytes sab = testkit::small_solid_sab();
    const DocumentReadResult r = read_ok(testkit::build_document(testkit::kernel_part({with_sab(sab)})));
    EXPECT_EQ(word(r.status), "decoded_subset");
    EXPECT_TRUE(r.diagnostics.empty());
    EXPECT_EQ(word(r.document.stages.geometry), "decoded_subset");
    EXPECT_EQ(r.document.geometry_profile, (GeometryProfile{31, 31, 23200}));
    ASSERT_TRUE(r.carrier && r.model && r.model_analysis && r.kernel_bytes);
    EXPECT_EQ(r.kernel_bytes->to_vector(), sab);
    // The selected carrier equals the first candidate of the geometry inventory, so selection took
    // candidate 0 of the scan.
    EXPECT_EQ(r.carrier, r.geometry.candidates.at(0).carrier);

    const sab::SabModel& model = *r.model;
    EXPECT_EQ(model.metadata.units_scale, 10.0);
    EXPECT_EQ(model.metadata.format_label, "inventor/rse31/meta8/segment31/sab23200");
    ASSERT_EQ(model.entities.size(), 12u);
    // Spans now count bytes of the inflated B body.
    const sab::SourceSpan& first = *model.entities[0].common.source_span;
    EXPECT_EQ(first.domain.view(), r.carrier->source_id.view());
    // A direct decode gives spans measured from the start of the SAB. The pipeline's spans must
    // equal these plus kernel_offset, so a direct start of 0 becomes kernel_offset itself.
    auto direct = sab::read_sab(sab, "k", testkit::wide_sab_limits());
    ASSERT_TRUE(direct.ok());
    EXPECT_EQ(first.start, r.carrier->kernel_offset + direct->model.entities[0].common.source_span->start);
    EXPECT_EQ(model.entities[11].common.source_span->end,
              r.carrier->kernel_offset + direct->model.entities[11].common.source_span->end);
    // The pipeline appends its scope note after the decoder's own diagnostics, so it is back(),
    // and it has no target or span to shift.
    const sab::SabDiagnostic& scope = model.diagnostics.back();
    EXPECT_EQ(scope.code, "inventor.geometry_scope");
    EXPECT_EQ(scope.message,
              "Selected stored PmBRep solved table; current Model State, suppression, history replay and assembly "
              "placement are unverified");
    EXPECT_FALSE(scope.target || scope.span);
    // The loop stops one short because the appended scope note has no counterpart in the direct
    // read. Every earlier diagnostic keeps its presence of a span, and its start is shifted by
    // kernel_offset.
    for (std::size_t i = 0; i + 1 < model.diagnostics.size(); ++i) {
        const auto& span = model.diagnostics[i].span;
        const auto& stored = direct->model.diagnostics[i].span;
        ASSERT_EQ(span.has_value(), stored.has_value());
        if (span) {
            EXPECT_EQ(span->start, stored->start + r.carrier->kernel_offset);
        }
    }

    // The body visits 11 entities while 12 records are active, so the visit count and the active
    // count are checked separately; traversal is still reported complete.
    const ModelAnalysis& a = *r.model_analysis;
    EXPECT_EQ(a.active_records, 12u);
    ASSERT_EQ(a.bodies.size(), 1u);
    EXPECT_EQ(a.bodies[0].visited_entities, 11u);
    EXPECT_TRUE(a.complete_traversal);
    // The stored units stay visible on the carrier.
    EXPECT_EQ(r.carrier->header_scale, 10.0);
}

// The SAB holds only a header with stored units 1.0 and an end marker. The model's units_scale is
// still 10.0, because extraction overwrites it, while header_scale on the carrier keeps the stored
// value. With no records, analysis finds no bodies.
TEST(GeometryExtraction, StoredUnitsAreReplaced) {
    testkit::SabHeaderFields header;
    header.units_scale = 1.0;
    auto e = testkit::started_sab(header);
    const Bytes sab = e.end_marker().take();
    const DocumentReadResult r = read_ok(testkit::build_document(testkit::kernel_part({with_sab(sab)})));
    ASSERT_TRUE(r.model);
    EXPECT_EQ(r.model->metadata.units_scale, 10.0);
    EXPECT_EQ(r.carrier->header_scale, 1.0);
    EXPECT_TRUE(r.model_analysis->bodies.empty());
}

// One extraction failure: the segment major passed to kernel_part, the carrier to embed, the
// expected error prefix, and which parts must still reach the result.
struct FailureCase {
    const char* name;
    std::uint8_t major;
    CarrierLayout carrier;
    const char* text;     // prefix of the extraction error
    bool carrier_set;     // a carrier reached the result
    bool kernel_bytes;    // the SAB bytes reached the result
};

TEST(GeometryExtraction, Failures) {
    CarrierLayout bad_footer;
    bad_footer.terminator = 0;
    // A zero terminator breaks the carrier parse itself, so nothing beyond the warning survives.
    // The other three carriers parse and then fail later, at SAB signature, at the segment/SAB
    // profile check, or on history-only content.
    const FailureCase cases[] = {
        {"carrier did not parse", 31, bad_footer, "invalid carrier footer", false, false},
        {"SAB did not decode", 31, with_sab(Bytes{'x'}), "SAB byte 0: unrecognized binary signature", true, true},
        {"unsupported profile", 25, with_sab(testkit::small_solid_sab(testkit::SabSignatureKind::Asm4, 22700)),
         "unsupported segment/SAB profile 25/22700", true, true},
        {"history only", 31, with_sab(testkit::delta_state_first_sab()),
         "A delta_state starts at the shared decoder's first-record boundary; no solved table is available and "
         "replay is not implemented; SAB byte ",
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // read_ok must succeed every time: a failed extraction lowers the status to
        // geometry_unavailable instead of failing the read.
        const DocumentReadResult r = read_ok(testkit::build_document(testkit::kernel_part({c.carrier}, c.major)));
        EXPECT_EQ(word(r.status), "geometry_unavailable");
        EXPECT_FALSE(r.model || r.model_analysis);
        ASSERT_EQ(r.diagnostics.size(), 1u);
        // rfind(text, 0) == 0 is a prefix test. It is needed for the history case, whose message
        // ends with a byte position.
        EXPECT_EQ(r.diagnostics[0].rfind(c.text, 0), 0u) << r.diagnostics[0];
        const Diagnostic& d = r.document.diagnostics.back();
        EXPECT_EQ(d.code, "geometry.extraction_failed");
        EXPECT_EQ(d.severity, "warning");
        EXPECT_EQ(d.message, r.diagnostics[0]);
        ASSERT_TRUE(d.profile);
        EXPECT_EQ(*d.profile, r.document.geometry_profile);
        EXPECT_EQ(r.carrier.has_value(), c.carrier_set);
        EXPECT_EQ(r.kernel_bytes.has_value(), c.kernel_bytes);
        // Once a carrier parsed, the warning's evidence covers the kernel byte range in the
        // inflated stream, and the profile takes its segment major and SAB version from that
        // carrier.
        if (c.carrier_set) {
            EXPECT_EQ(word(r.document.stages.geometry), "carrier_selected");
            EXPECT_EQ(d.source, (Evidence{"doc", r.carrier->stream, "inflated_stream", r.carrier->kernel_offset,
                                          r.carrier->kernel_end}));
            EXPECT_EQ(d.record, r.carrier->record_ordinal);
            EXPECT_EQ(r.document.geometry_profile.segment_major, c.major);
            EXPECT_EQ(r.document.geometry_profile.sab_version, r.carrier->save_version);
            EXPECT_EQ(r.kernel_bytes->to_vector(), *c.carrier.sab);
        } else {
            EXPECT_EQ(word(r.document.stages.geometry), "unavailable");
            EXPECT_FALSE(d.source || d.record);
            EXPECT_FALSE(r.document.geometry_profile.segment_major);
        }
    }
    // The profile in the warning carries what extraction set.
    const DocumentReadResult r = read_ok(testkit::build_document(testkit::kernel_part(
        {with_sab(testkit::small_solid_sab(testkit::SabSignatureKind::Asm4, 22700))}, 25)));
    // The unsupported pair still fills the profile: 31 comes from the database schema, while 25
    // and 22700 come from the segment and the carrier.
    EXPECT_EQ(r.document.diagnostics.back().profile, (GeometryProfile{31, 25, 22700}));
}

// The budget is four times the argument, so 500000 gives 2000000. It saturates at UINT64_MAX once
// the product would overflow: UINT64_MAX/4 times 4 still fits, and one more does not.
TEST(GeometryExtraction, VisitBudgetSaturates) {
    EXPECT_EQ(analysis_visit_budget(500000), 2000000u);
    EXPECT_EQ(analysis_visit_budget(UINT64_MAX / 4), UINT64_MAX / 4 * 4);
    EXPECT_EQ(analysis_visit_budget(UINT64_MAX / 4 + 1), UINT64_MAX);
}

TEST(ReadPipeline, EntryPointsAndStageWords) {
    const Bytes doc = testkit::build_document(testkit::kernel_part({CarrierLayout{}}));
    auto plain = inspect_document(doc, "doc", Limits::hard());
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(word(plain->document.stages.geometry), "not_attempted");
    EXPECT_FALSE(plain->carrier || plain->model_analysis || plain->model || plain->kernel_bytes);
    // Without a scan, the geometry object is a not_scanned inventory whose selection fields all
    // read not_requested or null.
    EXPECT_EQ(test::json_of(plain->geometry),
              R"({"api_version":1,"source_sha256":null,"status":"not_scanned","segments":[],"candidates":[],)"
              R"("selection":{"policy":"not_requested","requested_id":null,"selected_id":null,)"
              R"("status":"not_requested","basis":null,"state_verification":"unverified","reason":null},)"
              R"("diagnostics":[]})");
    const std::string plain_json = test::json_of(*plain);
    EXPECT_NE(plain_json.find(R"("status":"geometry_unavailable","diagnostics":[],"carrier":null,"model_analysis":null,"document":)"),
              std::string::npos);

    auto scanned = inspect_document_with_candidates(doc, "doc", Limits::hard());
    ASSERT_TRUE(scanned.ok());
    EXPECT_EQ(scanned->geometry.candidates.size(), 1u);
    EXPECT_EQ(word(scanned->document.stages.geometry), "not_attempted");
    EXPECT_FALSE(scanned->kernel_bytes || scanned->model);
    // Only the geometry object differs.
    DocumentReadResult same = std::move(*scanned);
    same.geometry = GeometryInventory{};
    EXPECT_EQ(test::json_of(same), plain_json);

    // Geometry without candidates does nothing.
    auto neither = read_document(doc, "doc", Limits::hard(), true, false, {});
    ASSERT_TRUE(neither.ok());
    EXPECT_EQ(test::json_of(*neither), plain_json);

    // The pipeline's own checks still come first.
    auto empty_id = read_document_with_geometry(doc, "", Limits::hard(), {});
    ASSERT_FALSE(empty_id.ok());
    EXPECT_EQ(empty_id.error_text(), "source identifier is empty");

    // Only the full read decodes, filling the carrier and the model analysis and setting the
    // status to decoded_subset.
    const DocumentReadResult read = read_ok(doc);
    const std::string json = test::json_of(read);
    EXPECT_NE(json.find(R"("status":"decoded_subset","diagnostics":[],"carrier":{"stream":)"), std::string::npos);
    EXPECT_NE(json.find(R"("model_analysis":{"active_records":12,)"), std::string::npos);
}

}  // namespace
}  // namespace plenwick::inspect
