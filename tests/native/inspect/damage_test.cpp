#include <gtest/gtest.h>

#include <random>

#include "read_fixtures.hpp"
#include "support/kernel_builder.hpp"
#include "support/sab_fixtures.hpp"

namespace plenwick::inspect {
namespace {

// Seeded damage of the stored SAB body and of the carrier around it: every
// read still returns, reporting the damage inside the result, and a model
// that comes back is one whose analysis covers it.
TEST(ReadDamage, DamagedKernelsAreReportedNotRaised) {
    const Bytes sab = testkit::small_solid_sab();
    std::mt19937 rng(20261212);
    std::size_t models = 0, refusals = 0;
    for (int round = 0; round < 160; ++round) {
        testkit::CarrierLayout carrier;
        Bytes damaged = sab;
        const int flips = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < flips; ++i) damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
        if (round % 8 == 0) damaged.resize(rng() % damaged.size());
        carrier.sab = damaged;
        if (round % 16 == 1) carrier.enabled = static_cast<std::uint8_t>(rng() % 3);
        const Bytes doc = testkit::build_document(testkit::kernel_part({carrier}));
        auto r = read_document_with_geometry(doc, "doc", Limits::hard(), {});
        ASSERT_TRUE(r.ok()) << r.error_text();
        if (r->model) {
            ++models;
            ASSERT_TRUE(r->model_analysis);
            EXPECT_EQ(word(r->status), "decoded_subset");
            EXPECT_EQ(r->kernel_bytes->to_vector(), damaged);
            std::uint64_t active = 0;
            for (const auto& e : r->model->entities) active += e.common.type_name != "__opaque_sab_history__";
            EXPECT_EQ(r->model_analysis->active_records, active);
        } else {
            ++refusals;
            ASSERT_EQ(r->diagnostics.size(), 1u);
            EXPECT_EQ(r->document.diagnostics.back().message, r->diagnostics[0]);
        }
        EXPECT_FALSE(test::json_of(*r).starts_with("writer failed"));
    }
    // Both outcomes occur, so the damage reaches past the reader's first checks.
    EXPECT_GT(models, 0u);
    EXPECT_GT(refusals, 0u);
}

}  // namespace
}  // namespace plenwick::inspect
