// Authored solids written and read back: the reader must give back the
// entities that were authored, and writing what it read must give the same
// bytes again.
#include <gtest/gtest.h>

#include <functional>

#include "solid/author/analytic_author.hpp"
#include "solid/author/box_author.hpp"
#include "solid/author/box_profile.hpp"
#include "solid/author/profile_write.hpp"
#include "solid/sab/sab_reader.hpp"
#include "support/analytic_solids.hpp"

namespace plenwick::author {
namespace {

using namespace sab;

// One authored model with a display name. box selects the checked box writer and the box-profile
// comparison; otherwise the analytic writer is used.
struct Authored {
    std::string name;
    SabModel model;
    bool box = false;
};

// The seam direction is of unit length only to within about 7e-12, which
// the frame check admits: the stored major axis is then that much longer
// than the radius the author records.
Solid seam_off_unit_cylinder() {
    Solid s = testkit::cylinder_solid();
    // Tilting the third face's x direction by 2^-18 in y makes its length sqrt(1 + 2^-36), about 1
    // + 7.3e-12, which is the slack described above.
    std::get<Cylinder>(s.faces[2].surface).x_direction = {1, -0x1p-18, 0};
    return s;
}

std::vector<Authored> authored_table() {
    std::vector<Authored> out;
    // Each entry holds sizes, then an origin. The entries reach from 0.00032 edges to 1e6 edges,
    // and some far corners land exactly on 1000000, e.g. 999999 + 1 and 999999.99968 + 0.00032.
    const std::array<std::array<double, 3>, 2> boxes[] = {
        {{{0.00032, 0.00032, 0.00032}, {0, 0, 0}}},
        {{{1000000, 1000000, 1000000}, {-500000, -1000000, 0}}},
        {{{1, 1, 1}, {999999, 999999, 999999}}},
        {{{0.00032, 0.00032, 0.00032}, {999999.99968, -1000000, 999999.99968}}},
        {{{10, 20, 30}, {-5, 1, 2}}},
    };
    for (const auto& [size, origin] : boxes) {
        auto box = author_box(size, origin);
        // A failing author call is recorded as a test failure but does not stop the table, so the
        // later entries still run.
        if (!box.ok()) ADD_FAILURE() << box.error().text();
        else out.push_back({"box at " + std::to_string(origin[0]), std::move(box->model), true});
    }
    const std::pair<const char*, Solid> solids[] = {
        {"cube", testkit::cube_solid()},
        {"cylinder", testkit::cylinder_solid()},
        {"plate with hole", testkit::plate_with_hole_solid()},
        {"L prism", testkit::l_prism_solid()},
        {"slanted cylinder", testkit::slanted_cylinder_solid()},
        {"cylinder with a seam direction just off unit length", seam_off_unit_cylinder()},
    };
    for (const auto& [name, solid] : solids) {
        auto model = author_analytic_brep(solid);
        if (!model.ok()) ADD_FAILURE() << name << ": " << model.error().text();
        else out.push_back({name, std::move(model).value(), false});
    }
    return out;
}

// Picks the writer by a.box but writes whichever model it is given, so one entry can write either
// its authored model or the model read back.
SabWriteResult write(const Authored& a, const SabModel& model, bool history) {
    return a.box ? write_checked_box_sab(SabWriteOptions::box(), model, history)
                 : write_analytic_sab(SabWriteOptions::analytic(), model, history);
}

void expect_same_entities(const std::vector<SabEntity>& authored, const std::vector<SabEntity>& read,
                          const std::string& name) {
    const auto difference = testkit::authored_entity_difference(authored, read);
    // Gtest evaluates the streamed message only when the expectation fails, so *difference is read
    // only when a difference exists.
    EXPECT_FALSE(difference.has_value()) << name << ": " << *difference;
}

TEST(AuthoredRoundTrip, ReadBackGivesTheAuthoredEntities) {
    for (const Authored& a : authored_table()) {
        auto bytes = write(a, a.model, false);
        ASSERT_TRUE(bytes.ok()) << a.name << ": " << bytes.error().text();
        auto file = read_sab(*bytes, "authored", SabLimits::self_read());
        ASSERT_TRUE(file.ok()) << a.name << ": " << file.error().text();
        const SabModel& read = file->model;
        // Equal counts are required before the entity-by-entity comparison.
        ASSERT_EQ(read.entities.size(), a.model.entities.size()) << a.name;
        expect_same_entities(a.model.entities, read.entities, a.name);
        // The pointer-to-member loop compares the three numeric metadata fields exactly, with no
        // tolerance.
        for (auto member : {&SabMetadata::units_scale, &SabMetadata::resabs, &SabMetadata::resnor})
            EXPECT_EQ(read.metadata.*member, a.model.metadata.*member) << a.name;
        EXPECT_EQ(read.metadata.save_version, a.model.metadata.save_version);
        EXPECT_EQ(read.metadata.container, a.model.metadata.container);
        EXPECT_EQ(read.metadata.product_id, a.model.metadata.product_id);
        EXPECT_EQ(read.metadata.kernel_version, a.model.metadata.kernel_version);
        EXPECT_EQ(read.metadata.date, a.model.metadata.date);
        // Reading back must yield exactly one diagnostic, the raw-entities note.
        ASSERT_EQ(read.diagnostics.size(), 1u) << a.name;
        EXPECT_EQ(read.diagnostics[0].code, "sab.raw_entities");
        // What was read writes to the same bytes.
        auto again = write(a, read, false);
        ASSERT_TRUE(again.ok()) << a.name << ": " << again.error().text();
        EXPECT_EQ(*again, *bytes) << a.name;
        // Only boxes have a box profile; the summary of the model read back must match the
        // authored one.
        if (a.box) {
            auto authored_summary = validate_box_profile(a.model);
            auto read_summary = validate_box_profile(read);
            ASSERT_TRUE(read_summary.ok()) << a.name << ": " << read_summary.error().text();
            EXPECT_EQ(*read_summary, *authored_summary) << a.name;
        }
    }
}

TEST(AuthoredRoundTrip, HistorySectionReadsBackAsOneOpaqueRecord) {
    for (const Authored& a : authored_table()) {
        auto bytes = write(a, a.model, true);
        ASSERT_TRUE(bytes.ok()) << a.name << ": " << bytes.error().text();
        auto file = read_sab(*bytes, "authored", SabLimits::self_read());
        ASSERT_TRUE(file.ok()) << a.name << ": " << file.error().text();
        // With history, the reader gives one entity more than was authored, and the authored
        // entities still compare equal.
        ASSERT_EQ(file->model.entities.size(), a.model.entities.size() + 1) << a.name;
        ASSERT_TRUE(file->history.has_value());
        EXPECT_TRUE(file->header.has_history_flag());
        expect_same_entities(a.model.entities, file->model.entities, a.name);
        // The history section starts where the records end and runs to the end marker.
        auto plain = write(a, a.model, false);
        constexpr std::size_t kEndMarkerBytes = 20;  // 0E 03 "End" 0E 02 "of" 0E 03 "ASM" 0D 04 "data"
        // The marker is 5 + 4 + 5 + 6 = 20 bytes, so the history section starts exactly where the
        // end marker starts in the file written without history.
        EXPECT_EQ(file->history->start, plain->size() - kEndMarkerBytes) << a.name;
    }
}

TEST(AuthoredRoundTrip, ComparisonSeesEveryDifference) {
    const SabModel cylinder = *author_analytic_brep(testkit::cylinder_solid());
    // Copies the cylinder's entities, applies one change and returns the comparison's message, or
    // <same> when the comparison reports none.
    const auto differs = [&](const std::function<void(std::vector<SabEntity>&)>& mutate) {
        std::vector<SabEntity> read = cylinder.entities;
        mutate(read);
        return testkit::authored_entity_difference(cylinder.entities, read).value_or("<same>");
    };
    EXPECT_EQ(differs([](auto&) {}), "<same>");
    // A relative change of 1e-9 in the cone's major radius lies within the comparison's tolerance;
    // the 1e-8 change on the next line does not.
    EXPECT_EQ(differs([](auto& e) { kind_get<ConeSurface>(e[25].kind).major_radius *= 1 + 1e-9; }), "<same>");
    EXPECT_EQ(differs([](auto& e) { kind_get<ConeSurface>(e[25].kind).major_radius *= 1 + 1e-8; }),
              "entity 25 (cone-surface): kind differs");
    EXPECT_EQ(differs([](auto& e) { kind_get<ConeSurface>(e[25].kind).u_scale = 2; }),
              "entity 25 (cone-surface): kind differs");
    // Clearing the header entity's common fields is reported as a field difference, not as a kind
    // difference.
    EXPECT_EQ(differs([](auto& e) { e[0].common.fields.clear(); }), "entity 0 (asmheader): fields differs");
    EXPECT_EQ(differs([](auto& e) { e[7].common.semantic_id = 3; }), "entity 7 (loop): semantic ID differs");
    // The cylinder authors 29 entities, and dropping the last one is reported only as a count
    // mismatch.
    EXPECT_EQ(differs([](auto& e) { e.pop_back(); }), "28 entities read back, 29 authored");
}

}  // namespace
}  // namespace plenwick::author
