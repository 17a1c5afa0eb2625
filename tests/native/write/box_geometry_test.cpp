/*
 * Checks the box geometry helpers against models built from corner points. box_corners reads
 * corners from point entities, workplane_extents gives each workplane slot a rectangle,
 * resolve_geometry_field picks one channel component for a recipe and field, and
 * fill_graphics_records writes curve-cache bytes that carry widened box bounds. The helpers below
 * assemble registries, recipes and fields as JSON so that table cases stay one line each.
 */
#include <gtest/gtest.h>

#include <bit>

#include "base/hex.hpp"
#include "support/part_writer_fixtures.hpp"
#include "write/part/curve_caches.hpp"
#include "write/profile/box_geometry.hpp"

namespace plenwick::write {
namespace {

using json = ProfileValue;

// Shared authored box; registries keep a pointer to it, and its static storage keeps that pointer
// valid for every test.
const AuthoredBox kBox = new_authored_box({10, 10, 10}, {0, 0, 0});

// Sets only the box model and the authored box; every other registry member keeps its default
// value.
ProfileRegistry registry_for(const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
    ProfileRegistry r;
    r.box_model = testkit::corner_points_model(lo, hi);
    r.authored_box = &kBox;
    return r;
}

// The slot picks the plane: the test below expects 0, 1 and 2 to resolve and 3 to be rejected as
// an unknown workplane.
json workplane(std::uint64_t slot) {
    return json{{"geometry_role", {{"domain", "workplane"}, {"slot", slot}}}};
}

// The component is taken as JSON rather than an integer, so a case can pass -1 and reach the u32
// range check; the name is always "g".
json geometry_field(const std::string& channel, json component, const std::string& kind = "f64") {
    return json{{"name", "g"}, {"kind", kind}, {"policy", "geometry"}, {"channel", channel}, {"component", component}};
}

// Flattens success (the value's JSON dump) and failure (the error text) into one string, so a
// single table column holds both outcomes.
std::string value_or_error(const ProfileRegistry& r, const json& recipe, const json& field) {
    auto v = resolve_geometry_field(r, recipe, field);
    return v ? v->dump() : v.error_text();
}

TEST(BoxGeometry, CornersComeFromThePointEntities) {
    sab::SabModel model = testkit::corner_points_model({-0.5, -0.5, 0}, {0.5, 0.5, 2});
    // Moves a corner point away from its usual position, so the expected corners show that lookup
    // does not depend on entity order.
    std::swap(model.entities[0], model.entities[6]);  // the order of entities does not matter
    auto corners = box_corners(model);
    ASSERT_TRUE(corners);
    EXPECT_EQ((*corners)[0], (Corner{-0.5, -0.5, 0}));
    EXPECT_EQ((*corners)[3], (Corner{-0.5, 0.5, 0}));
    EXPECT_EQ((*corners)[6], (Corner{0.5, 0.5, 2}));
    // With one point entity gone the model no longer yields a complete set of corners, and
    // box_corners must fail.
    model.entities.pop_back();
    EXPECT_FALSE(box_corners(model));
}

TEST(BoxGeometry, WorkplanesContainTheOriginAndReachBeyondTheBox) {
    // Bounds (-5, -5, 0) to (5, 5, 20) mm: slot 2 spans -0.55 to 0.55 in u and v.
    auto centred = workplane_extents(testkit::corner_points_model({-0.5, -0.5, 0}, {0.5, 0.5, 2}), 2);
    ASSERT_TRUE(centred);
    EXPECT_DOUBLE_EQ(centred->low[0], -0.55);
    EXPECT_DOUBLE_EQ(centred->high[1], 0.55);
    // The box lies wholly at positive coordinates, yet each plane still reaches the origin: 0..2
    // becomes -0.05..2.05 after the 0.05 margin on each side.
    const sab::SabModel positive = testkit::corner_points_model({1, 1, 1}, {2, 2, 2});
    auto xy = workplane_extents(positive, 2);
    EXPECT_DOUBLE_EQ(xy->low[0], -0.05);
    EXPECT_DOUBLE_EQ(xy->high[0], 2.05);
    auto xz = workplane_extents(positive, 1);  // mirrors x
    EXPECT_DOUBLE_EQ(xz->low[0], -2.05);
    EXPECT_DOUBLE_EQ(xz->high[0], 0.05);
    auto yz = workplane_extents(positive, 0);
    EXPECT_DOUBLE_EQ(yz->low[0], -0.05);
    EXPECT_DOUBLE_EQ(yz->high[1], 2.05);
    // Only slots 0 to 2 exist.
    EXPECT_EQ(workplane_extents(positive, 3).error_text(), "unknown workplane");
}

TEST(BoxGeometry, GeometryFieldsTakeTheirChannelComponent) {
    // Bounds 1..2 on every axis, the same box as the "positive" model above.
    const ProfileRegistry r = registry_for({1, 1, 1}, {2, 2, 2});
    // Slot 2 of this box: u and v from -0.05 to 2.05.
    struct Case {
        json recipe;
        json field;
        std::string result;
    };
    // Corner and border channels take an integer suffix after the dash; parse failures surface the
    // integer parser's own message, while a parsed index out of range gives "unknown corner" or
    // "unknown border". Expected numbers are exact JSON dumps, so any change in rounding changes
    // them.
    const std::vector<Case> cases = {
        {workplane(2), geometry_field("rectangle", 3u), "2.05"},
        {workplane(2), geometry_field("label", 3u), "2.0999999999999996"},
        {workplane(2), geometry_field("vertices", 11u, "f32"), "0.0"},
        {workplane(2), geometry_field("vertices", 12u, "f32"), "missing geometry component"},
        {workplane(2), geometry_field("normals", 2u, "f32"), "1.0"},
        {workplane(2), geometry_field("indices", 1u, "u32"), "3"},
        {workplane(2), geometry_field("corner-3", 0u), "2.05"},
        {workplane(2), geometry_field("corner-3", 1u), "-0.05"},
        {workplane(2), geometry_field("corner-+1", 1u), "2.05"},
        {workplane(2), geometry_field("border-3", 3u), "-0.05"},  // c3 then c0
        {workplane(2), geometry_field("border-3", 4u), "-0.05"},
        {workplane(2), geometry_field("corner-4", 0u), "unknown corner"},
        {workplane(2), geometry_field("border-9", 0u), "unknown border"},
        {workplane(2), geometry_field("corner-x", 0u), "invalid digit found in string"},
        {workplane(2), geometry_field("corner-", 0u), "cannot parse integer from empty string"},
        {workplane(2), geometry_field("border-99999999999999999999", 0u), "number too large to fit in target type"},
        {workplane(2), geometry_field("uv", 0u), "unknown workplane channel"},
        {workplane(3), geometry_field("rectangle", 0u), "unknown workplane"},
        {json{{"geometry_role", {{"domain", "face"}}}}, geometry_field("vertices", 0u), "unknown geometric field domain"},
        {json::object(), geometry_field("vertices", 0u), "missing profile text field domain"},
        {workplane(2), geometry_field("rectangle", -1), "profile integer outside u32"},
        {workplane(2), json{{"component", 0u}}, "missing profile text field channel"},
        {workplane(2), json{{"channel", "rectangle"}, {"component", 0u}}, "missing profile text field kind"},
        {json{{"axis", "Y"}}, geometry_field("line", 4u), "-9.581224925522991e-16"},
        {json{{"axis", "Y"}}, geometry_field("start", 1u), "-1.5210055192519176e-16"},
        {json{{"axis", "Z"}}, geometry_field("end", 2u), "-1.2034817587267565e-15"},
        {json{{"axis", "Z"}}, geometry_field("start", 2u), "-1.2878587016168638e-16"},
        {json{{"axis", "X"}}, geometry_field("line", 3u), "3.2100000000745057"},
        {json{{"axis", "X"}}, geometry_field("end", 1u), "0.0"},
        {json{{"axis", "X"}}, geometry_field("middle", 0u), "unknown axis channel"},
        {json{{"axis", "x"}}, geometry_field("line", 0u), "unknown axis"},
        {json{{"axis", "X"}}, geometry_field("line", 0u, "u32"), "0"},
    };
    // Every case runs even after a failure, and the streamed dumps identify which recipe and field
    // went wrong.
    for (const Case& c : cases)
        EXPECT_EQ(value_or_error(r, c.recipe, c.field), c.result) << c.recipe.dump() << " " << c.field.dump();
}

TEST(CurveCaches, CarryTheWidenedBoxBounds) {
    // Two graphics records are registered; the second role is the one reported when a cache asks
    // for it under an owner that was never registered.
    json profile{{"records", json::array()}};
    for (const char* role : {"x/key:1", "ca7163a3-11d0-d3b2-0008-bfbb21eddc09/key:2"})
        profile["records"].push_back({{"owner", "PmGraphicsSegment"}, {"role", role}, {"class", "c"}, {"keyed", false}});
    profile["owners"] = json::array();
    profile["endpoints"] = json::array();
    // Built over a unit cube from 0 to 1 on each axis.
    auto registry = build_profile_registry(profile, kBox, testkit::corner_points_model({0, 0, 0}, {1, 1, 1}));
    ASSERT_TRUE(registry) << registry.error_text();
    auto cache = [](const char* cls) {
        return json{{"owner", "PmGraphicsSegment"}, {"role", "r"}, {"generation_contract", "graphics-curves"},
                    {"class", cls}};
    };
    // The expected bounds: the unit cube widened by 1e-8 on each side, written as six f64 values,
    // low x, y, z then high x, y, z.
    auto bounds_hex = [] {
        StructWriter b;
        for (double v : {-1e-8, -1e-8, -1e-8, 1.00000001, 1.00000001, 1.00000001}) b.f64(v);
        return bytes_to_hex(b.bytes());
    }();
    auto map = fill_graphics_records(*registry, cache("a94779e0-11d4-3806-6000-b1b7b035f1b0"));
    ASSERT_TRUE(map) << map.error_text();
    // The map class places the bounds after a header and a count; the topology class below appends
    // them at the end.
    EXPECT_EQ(bytes_to_hex(*map), "0200008000000000" "0a000000" + bounds_hex + "00000000" "02000030" "00000000");
    auto topology = fill_graphics_records(*registry, cache("6a6931dc-46c9-c8bf-6e15-388ef67547f2"));
    ASSERT_TRUE(topology);
    EXPECT_EQ(bytes_to_hex(*topology), "09000000" "00000000" "02000030" "00000000" + bounds_hex);
    EXPECT_EQ(fill_graphics_records(*registry, cache("00000000-0000-0000-0000-000000000001")).error_text(),
              "unknown Graphics curve cache");
    // The class field is removed to reach the missing-field error before any class lookup.
    json no_class = cache("x");
    no_class.erase("class");
    EXPECT_EQ(fill_graphics_records(*registry, no_class).error_text(), "missing profile text field class");
    // Same class but another owner; resolution fails on the PmAppSegment form of the second
    // record's role.
    json other_owner = cache("a94779e0-11d4-3806-6000-b1b7b035f1b0");
    other_owner["owner"] = "PmAppSegment";
    EXPECT_EQ(fill_graphics_records(*registry, other_owner).error_text(),
              "unresolved PmAppSegment/ca7163a3-11d0-d3b2-0008-bfbb21eddc09/key:2");
}

}  // namespace
}  // namespace plenwick::write
