// Authored solids written and read back: the reader must give back the
// entities that were authored, and writing what it read must give the same
// bytes again.
#include <gtest/gtest.h>

#include <cmath>

#include "solid/author/analytic_author.hpp"
#include "solid/author/box_author.hpp"
#include "solid/author/box_profile.hpp"
#include "solid/author/profile_write.hpp"
#include "solid/sab/sab_reader.hpp"
#include "support/analytic_solids.hpp"

namespace plenwick::author {
namespace {

using namespace sab;

// The reader derives a cone's major radius from its major axis; the author
// sets it from the radius. They agree to this relative tolerance.
constexpr double kRadiusTolerance = 1e-12;

struct Authored {
    std::string name;
    SabModel model;
    bool box = false;
};

std::vector<Authored> authored_table() {
    std::vector<Authored> out;
    const std::array<std::array<double, 3>, 2> boxes[] = {
        {{{0.00032, 0.00032, 0.00032}, {0, 0, 0}}},
        {{{1000000, 1000000, 1000000}, {-500000, -1000000, 0}}},
        {{{1, 1, 1}, {999999, 999999, 999999}}},
        {{{0.00032, 0.00032, 0.00032}, {999999.99968, -1000000, 999999.99968}}},
        {{{10, 20, 30}, {-5, 1, 2}}},
    };
    for (const auto& [size, origin] : boxes) {
        auto box = author_box(size, origin);
        if (!box.ok()) ADD_FAILURE() << box.error().text();
        else out.push_back({"box at " + std::to_string(origin[0]), std::move(box->model), true});
    }
    const std::pair<const char*, Solid> solids[] = {
        {"cube", testkit::cube_solid()},
        {"cylinder", testkit::cylinder_solid()},
        {"plate with hole", testkit::plate_with_hole_solid()},
        {"L prism", testkit::l_prism_solid()},
        {"slanted cylinder", testkit::slanted_cylinder_solid()},
    };
    for (const auto& [name, solid] : solids) {
        auto model = author_analytic_brep(solid);
        if (!model.ok()) ADD_FAILURE() << name << ": " << model.error().text();
        else out.push_back({name, std::move(model).value(), false});
    }
    return out;
}

SabWriteResult write(const Authored& a, const SabModel& model, bool history) {
    return a.box ? write_checked_box_sab(SabWriteOptions::box(), model, history)
                 : write_analytic_sab(SabWriteOptions::analytic(), model, history);
}

bool same_kind(const SabKind& authored, const SabKind& read) {
    const auto* a = std::get_if<ConeSurface>(&authored);
    const auto* r = std::get_if<ConeSurface>(&read);
    if (!a || !r) return authored == read;
    if (std::fabs(a->major_radius - r->major_radius) > kRadiusTolerance * a->major_radius) return false;
    ConeSurface derived = *r;
    derived.major_radius = a->major_radius;
    return derived == *a;
}

void expect_same_entities(const std::vector<SabEntity>& authored, const std::vector<SabEntity>& read,
                          const std::string& name) {
    for (std::size_t i = 0; i < authored.size(); ++i) {
        const EntityCommon& a = authored[i].common;
        const EntityCommon& r = read[i].common;
        EXPECT_EQ(r.index, a.index) << name << " " << i;
        EXPECT_EQ(r.type_name, a.type_name) << name << " " << i;
        EXPECT_EQ(r.attribute, a.attribute) << name << " " << i;
        EXPECT_EQ(r.semantic_id, a.semantic_id) << name << " " << i;
        EXPECT_TRUE(same_kind(authored[i].kind, read[i].kind)) << name << " " << i << " " << a.type_name;
        if (is_raw(authored[i])) EXPECT_TRUE(field_values_equal(a.fields, r.fields)) << name << " " << i;
    }
}

TEST(AuthoredRoundTrip, ReadBackGivesTheAuthoredEntities) {
    for (const Authored& a : authored_table()) {
        auto bytes = write(a, a.model, false);
        ASSERT_TRUE(bytes.ok()) << a.name << ": " << bytes.error().text();
        auto file = read_sab(*bytes, "authored", SabLimits::self_read());
        ASSERT_TRUE(file.ok()) << a.name << ": " << file.error().text();
        const SabModel& read = file->model;
        ASSERT_EQ(read.entities.size(), a.model.entities.size()) << a.name;
        expect_same_entities(a.model.entities, read.entities, a.name);
        for (auto member : {&SabMetadata::units_scale, &SabMetadata::resabs, &SabMetadata::resnor})
            EXPECT_EQ(read.metadata.*member, a.model.metadata.*member) << a.name;
        EXPECT_EQ(read.metadata.save_version, a.model.metadata.save_version);
        EXPECT_EQ(read.metadata.container, a.model.metadata.container);
        EXPECT_EQ(read.metadata.product_id, a.model.metadata.product_id);
        EXPECT_EQ(read.metadata.kernel_version, a.model.metadata.kernel_version);
        EXPECT_EQ(read.metadata.date, a.model.metadata.date);
        ASSERT_EQ(read.diagnostics.size(), 1u) << a.name;
        EXPECT_EQ(read.diagnostics[0].code, "sab.raw_entities");
        // What was read writes to the same bytes.
        auto again = write(a, read, false);
        ASSERT_TRUE(again.ok()) << a.name << ": " << again.error().text();
        EXPECT_EQ(*again, *bytes) << a.name;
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
        ASSERT_EQ(file->model.entities.size(), a.model.entities.size() + 1) << a.name;
        ASSERT_TRUE(file->history.has_value());
        EXPECT_TRUE(file->header.has_history_flag());
        expect_same_entities(a.model.entities, file->model.entities, a.name);
        // The history section starts where the records end and runs to the end marker.
        auto plain = write(a, a.model, false);
        constexpr std::size_t kEndMarkerBytes = 20;  // 0E 03 "End" 0E 02 "of" 0E 03 "ASM" 0D 04 "data"
        EXPECT_EQ(file->history->start, plain->size() - kEndMarkerBytes) << a.name;
    }
}

}  // namespace
}  // namespace plenwick::author
