// The caller's source identifier may be megabytes long: a read makes one copy
// of it and every record of the result shares that copy. A record that made
// its own copy (a per-record std::string, a re-made SharedText) shows up here
// as a buffer that is not the result's.
#include <gtest/gtest.h>

#include <vector>

#include "read_fixtures.hpp"
#include "support/kernel_builder.hpp"
#include "support/sab_fixtures.hpp"

namespace plenwick::inspect {
namespace {

using test::read_ok;

void add(std::vector<const Evidence*>& out, const Evidence& e) { out.push_back(&e); }
void add(std::vector<const Evidence*>& out, const std::optional<Evidence>& e) {
    if (e) out.push_back(&*e);
}

// Every Evidence of the result that names the document (kernel-relative
// evidence names its candidate instead).
std::vector<const Evidence*> document_evidence(const DocumentReadResult& r) {
    std::vector<const Evidence*> out;
    const DocumentInventory& d = r.document;
    for (const auto& set : d.property_sets) {
        add(out, set.source);
        for (const auto& p : set.properties) add(out, p.source);
    }
    for (const auto& t : d.thumbnails) add(out, t.source);
    for (const auto& s : d.segments) add(out, s.source);
    for (const auto& db : d.databases) add(out, db.source);
    for (const auto& diag : d.diagnostics) add(out, diag.source);
    for (const auto& s : r.geometry.segments) {
        add(out, s.meta_source);
        add(out, s.bulk_source);
        add(out, s.meta_compressed_source);
    }
    for (const auto& c : r.geometry.candidates) {
        for (const auto* e : {&c.record_source, &c.compressed_source}) add(out, *e);
        for (const auto* e : {&c.kernel_source, &c.footer_source, &c.solved_source, &c.history_source}) add(out, *e);
        if (c.header) add(out, c.header->source);
    }
    return out;
}

TEST(SharedIdentifier, EveryRecordOfAReadSharesOneCopy) {
    testkit::CarrierLayout carrier;
    carrier.sab = testkit::small_solid_sab();
    const DocumentReadResult r = read_ok(testkit::build_document(testkit::kernel_part({carrier})));
    ASSERT_TRUE(r.model && r.carrier && r.model_analysis);

    const auto evidence = document_evidence(r);
    ASSERT_GT(evidence.size(), 20u);  // property sets, properties, segments, the candidate
    for (const Evidence* e : evidence) {
        EXPECT_EQ(e->source_id.view(), "doc");
        EXPECT_TRUE(e->source_id.same_buffer(r.source_id)) << e->stream << " at " << e->start_offset;
    }
    // One holder per record and the result's own: no record holds a private copy.
    EXPECT_GE(static_cast<std::size_t>(r.source_id.use_count()), evidence.size() + 1);

    // The model's spans and the analysis share their carrier's domain text.
    for (const auto& entity : r.model->entities) {
        ASSERT_TRUE(entity.common.source_span);
        EXPECT_TRUE(entity.common.source_span->domain.same_buffer(r.carrier->source_id)) << entity.common.index;
    }
    for (const auto& body : r.model_analysis->bodies) {
        for (const auto& u : body.unresolved_geometry) {
            if (u.source) {
                EXPECT_TRUE(u.source->source_id.same_buffer(r.carrier->source_id));
            }
        }
    }
}

}  // namespace
}  // namespace plenwick::inspect
