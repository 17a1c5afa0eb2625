/*
 * Tests the display item walk on display lists built in memory. A list holds groups of tagged
 * child references with optional transforms, plus leaf records such as lines, curves, texts,
 * triangles and splines. The `DisplayList` fixture keeps the records by ordinal and rebuilds the
 * ownership index on every walk. Each walk starts from one root under a placement transform and
 * returns a `DisplaySpace` of items and omissions, or the first error text. The tests pin the
 * visiting order, the group paths, and the composed transforms applied to points. They also pin
 * the errors that stop a root, hidden subtrees, the item, point, text-byte and visit budgets, and
 * the exact curve, text, triangle and spline geometry and JSON.
 */
#include <gtest/gtest.h>

#include <functional>

#include "display_support.hpp"
#include "drawing/display_items.hpp"

namespace plenwick::drawing {
namespace {

using Words = std::vector<std::uint32_t>;
using Floats = std::vector<float>;
using Doubles = std::vector<double>;

// A row-major affine matrix with the translation in the last column of the first three rows.
std::array<double, 16> translation(double x, double y, double z) {
    return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

// A display list held in memory: records by ordinal, the ownership index
// made from them, and the counters of one walk.
struct DisplayList {
    ReferenceDrawing drawing{"AppSegmentType"};
    std::vector<DrawingRecord> records;
    std::set<std::uint64_t> stored_only;
    DisplayOwnership ownership;
    DrawingFonts fonts;
    DrawingLimits limits = DrawingLimits::hard();
    std::uint64_t visits = 100000;
    DisplayReferenceCache cache;

    // The source offsets are 10 x ordinal to 10 x ordinal + 8, so an item's evidence shows its
    // ordinal; record 4 starts at 40.
    DisplayList& add(std::uint64_t ordinal, std::string_view interpretation, std::vector<DrawingField> fields) {
        DrawingRecord r;
        r.ordinal = ordinal;
        r.interpretation = interpretation;
        r.source = {make_origin("d.idw", "/RSeStorage/Bdl", kInflatedStream), 10 * ordinal, 10 * ordinal + 8};
        r.fields = std::move(fields);
        records.push_back(std::move(r));
        return *this;
    }
    // Field order is transform_branch (1 when a transform is given, else 0), then the optional
    // transform, then the children, then the extras. Tests that edit `fields[0]` and `fields[1]`
    // rely on this order for groups without a transform.
    DisplayList& group(std::uint64_t ordinal, Words children, std::optional<std::array<double, 16>> transform = {},
                       std::vector<DrawingField> extra = {}) {
        std::vector<DrawingField> fields{f("transform_branch", std::uint8_t{transform ? std::uint8_t{1} : std::uint8_t{0}})};
        if (transform) {
            CompactTransform t;
            t.values = *transform;
            fields.push_back(f("transform_candidate", t));
        }
        fields.push_back(f("child_references_unresolved", std::move(children)));
        for (auto& e : extra) fields.push_back(std::move(e));
        return add(ordinal, kDisplayGroupInterpretation, std::move(fields));
    }
    // The default endpoints are the two points (0,0,0) and (1,2,3).
    DisplayList& line(std::uint64_t ordinal, Doubles ends = {0, 0, 0, 1, 2, 3}, std::vector<DrawingField> extra = {}) {
        extra.insert(extra.begin(), f("line_endpoints", std::move(ends)));
        return add(ordinal, "stored_line_candidate", std::move(extra));
    }

    // Ownership holds pointers into records. It is rebuilt on every walk, so that it points at the
    // vector's current storage after further `add` calls or edits.
    Result<DisplaySpace> walk(std::uint64_t root = 0, std::array<double, 16> transform = translation(0, 0, 0),
                              DrawingBudget* budget = nullptr) {
        ownership = {};
        for (const DrawingRecord& r : records) {
            ownership.records.emplace(r.ordinal, &r);
            ownership.stored_ordinals.insert(r.ordinal);
        }
        ownership.stored_ordinals.insert(stored_only.begin(), stored_only.end());
        // Each walk gets a fresh budget from the current limits, unless the caller passes a shared
        // budget.
        DrawingBudget own(limits);
        DisplaySpace space;
        const DisplayWalkContext ctx{drawing.inventory, drawing.referring(), ownership, fonts, visits,
                                     budget ? *budget : own, cache};
        // The placement record is fixed at 7 and the root ordinal and transform come from the
        // caller. Any error ends the walk without returning a partial space.
        PW_TRY(decode_display_items(space, {7, root, PlacementMatrix{transform}}, ctx));
        return space;
    }
};

std::string error_or_empty(const Result<DisplaySpace>& r) { return r ? std::string() : r.error_text(); }

std::vector<std::uint64_t> item_ordinals(const DisplaySpace& s) {
    std::vector<std::uint64_t> out;
    for (const DisplayItem& i : s.items) out.push_back(i.record_ordinal);
    return out;
}

std::vector<std::pair<std::uint64_t, std::string>> omissions(const DisplaySpace& s) {
    std::vector<std::pair<std::uint64_t, std::string>> out;
    for (const OmittedItem& o : s.omitted) out.emplace_back(o.record_ordinal, std::string(word(o.reason)));
    return out;
}

TEST(DisplayItems, TheWalkVisitsChildrenInStoredOrderUnderTheirGroupsTransforms) {
    DisplayList d;
    d.group(0, {tag(3), 0, tag(5), tag(6), tag(8)}, translation(10, 0, 0))
        .group(3, {tag(4), tag(9)}, translation(0, 100, 0))
        .line(4)
        .line(5)
        .add(6, "stored_point_marker_candidate", {})
        .add(8, "sheet_name_candidate", {});
    d.stored_only.insert(9);
    Result<DisplaySpace> s = d.walk(0, translation(0, 0, 1000));
    ASSERT_TRUE(s) << s.error_text();
    EXPECT_EQ(item_ordinals(*s), (std::vector<std::uint64_t>{4, 5}));
    EXPECT_EQ(omissions(*s), (std::vector<std::pair<std::uint64_t, std::string>>{
                                 {9, "display_type_not_decoded"},
                                 {6, "point_marker_visibility_unverified"},
                                 {8, "unsupported_display_role"}}));
    const DisplayItem& nested = s->items[0];
    EXPECT_EQ(nested.group_path, (std::vector<std::uint64_t>{0, 3}));
    EXPECT_EQ(nested.placement_record, 7u);
    EXPECT_EQ(nested.source.start_offset, 40u);
    EXPECT_EQ(std::get<PolylineGeometry>(nested.geometry).points,
              (std::vector<DisplayPoint>{{10, 100, 1000}, {11, 102, 1003}}));
    EXPECT_EQ(nested.transform.at(1, 3), 100);
    EXPECT_EQ(s->items[1].group_path, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(std::get<PolylineGeometry>(s->items[1].geometry).points[1], (DisplayPoint{11, 2, 1003}));
    // Items without attributes share the root's style.
    EXPECT_EQ(s->items[0].style, s->items[1].style);

    JsonWriter w;
    write_json(w, s->items[1], 3);
    // The JSON starts with the segment id from the referring seed and the record ordinal. It ends
    // with the style index passed to `write_json`, here 3.
    const std::string head = R"({"segment_id":")" + format_guid(guid_from_seed(kReferring)) + R"(","record_ordinal":5,)";
    EXPECT_EQ(w.text().substr(0, head.size()), head);
    EXPECT_NE(w.text().find(R"("placement_record":7,"group_path":[0],"transform":[[1.0,0.0,0.0,10.0],)"),
              std::string::npos) << w.text();
    EXPECT_NE(w.text().find(R"("geometry":{"kind":"polyline","points":[[10.0,0.0,1000.0],[11.0,2.0,1003.0]]},"style_index":3})"),
              std::string::npos) << w.text();
}

// Each case ends the whole walk with an error, not with an omission. "reached twice" fails without
// any cycle, because record 3 is reached through both 1 and 2. A `uint16_t` branch of 0 fails just
// like a byte branch of 2. With no transform, `fields[1]` is the child list.
TEST(DisplayItems, BrokenBranchesStopTheRoot) {
    struct Case {
        const char* what;
        std::function<void(DisplayList&)> build;
        const char* text;
    };
    const std::vector<Case> cases{
        {"zero tag", [](DisplayList& d) { d.group(0, {0x80000000u}); }, "zero tagged display reference"},
        {"untagged child", [](DisplayList& d) { d.group(0, {4}); }, "unsupported local display reference tag"},
        {"reached twice", [](DisplayList& d) { d.group(0, {tag(1), tag(2)}).group(1, {tag(3)}).group(2, {tag(3)}).line(3); },
         "repeated/deep display branch"},
        {"cycle", [](DisplayList& d) { d.group(0, {tag(1)}).group(1, {tag(0)}); }, "repeated/deep display branch"},
        {"branch 2", [](DisplayList& d) {
             d.group(0, {});
             d.records[0].fields[0].value = std::uint8_t{2};
         }, "unsupported display group branch"},
        {"branch of another kind", [](DisplayList& d) {
             d.group(0, {});
             d.records[0].fields[0].value = std::uint16_t{0};
         }, "unsupported display group branch"},
        {"children not words", [](DisplayList& d) {
             d.group(0, {});
             d.records[0].fields[1].value = Doubles{};
         }, "invalid display references"},
        {"bad group transform", [](DisplayList& d) {
             auto t = translation(0, 0, 0);
             t[15] = 2;
             d.group(0, {}, t);
         }, "placement is not a finite affine matrix"},
        {"line of 4 numbers", [](DisplayList& d) { d.group(0, {tag(1)}).line(1, {1, 2, 3, 4}); }, "invalid display numbers"},
        {"polyline not in threes", [](DisplayList& d) {
             d.group(0, {tag(1)}).add(1, "stored_polyline_candidate", {f("xyz_points_candidate", Floats{1, 2})});
         }, "invalid display polyline"},
        {"overflowing point", [](DisplayList& d) {
             auto t = translation(0, 0, 0);
             t[0] = 1e300;
             d.group(0, {tag(1)}, t).line(1, {1e300, 0, 0, 0, 0, 0});
         }, "display transform overflow"},
    };
    for (const Case& c : cases) {
        DisplayList d;
        c.build(d);
        EXPECT_EQ(error_or_empty(d.walk()), c.text) << c.what;
    }
}

TEST(DisplayItems, NestingDepthIsTheLongestGroupPathAllowed) {
    // 0 > 1 > 2 > 3 (a line): the line's path has 3 groups.
    DisplayList d;
    d.group(0, {tag(1)}).group(1, {tag(2)}).group(2, {tag(3)}).line(3);
    d.limits.max_nesting_depth = 3;
    EXPECT_EQ(error_or_empty(d.walk()), "");
    d.limits.max_nesting_depth = 2;
    EXPECT_EQ(error_or_empty(d.walk()), "repeated/deep display branch");
}

TEST(DisplayItems, AHiddenGroupOmitsItsWholeSubtreeWithoutBudget) {
    DisplayList d;
    d.group(0, {tag(1), tag(5)})
        .group(1, {tag(2), tag(3)}, std::nullopt, {f("attribute_reference", Words{11})})
        .line(2)
        .group(3, {tag(4)})
        .line(4)
        .line(5)
        .add(10, "display_attributes_candidate", {f("attribute_entry", Words{13})})
        .add(12, "display_boolean_candidate", {f("attribute_mask", Words{4}), f("attribute_boolean", std::uint8_t{0})});
    d.limits.max_display_items = 1;
    d.limits.max_polyline_points = 2;
    Result<DisplaySpace> s = d.walk();
    ASSERT_TRUE(s) << s.error_text();
    EXPECT_EQ(item_ordinals(*s), (std::vector<std::uint64_t>{5}));
    EXPECT_EQ(omissions(*s), (std::vector<std::pair<std::uint64_t, std::string>>{
                                 {1, "hidden_by_stored_attribute"},
                                 {2, "hidden_by_stored_attribute"},
                                 {3, "hidden_by_stored_attribute"},
                                 {4, "hidden_by_stored_attribute"}}));

    // A colour mask the reader does not interpret omits the record too.
    DisplayList masked;
    masked.group(0, {tag(1)})
        .line(1, {0, 0, 0, 1, 1, 1}, {f("attribute_reference", Words{11})})
        .add(10, "display_attributes_candidate", {f("attribute_entry", Words{13})})
        .add(12, "display_color_candidate", {f("color_mask", Words{8}), f("color_rgba_parameters", Floats(21, 0.5f))});
    EXPECT_EQ(omissions(*masked.walk()), (std::vector<std::pair<std::uint64_t, std::string>>{
                                             {1, "display_color_mask_not_interpreted"}}));
}

// Two lines make 2 items and 4 points. Each limit passes at exactly that total and fails one below
// it, so these budgets add up across the walk and are inclusive. The member pointer picks which
// limit a case lowers.
TEST(DisplayItems, BudgetsStopTheWalkAtTheirEdges) {
    struct Case {
        std::uint64_t DrawingLimits::*member;
        std::uint64_t value;
        const char* text;
    };
    const Case cases[] = {
        {&DrawingLimits::max_display_items, 2, ""},
        {&DrawingLimits::max_display_items, 1, "drawing display item limit exceeded"},
        {&DrawingLimits::max_polyline_points, 4, ""},
        {&DrawingLimits::max_polyline_points, 3, "drawing polyline point limit exceeded"},
    };
    for (const Case& c : cases) {
        DisplayList d;
        d.group(0, {tag(1), tag(2)}).line(1).line(2);
        d.limits.*c.member = c.value;
        EXPECT_EQ(error_or_empty(d.walk()), c.text);
    }
    // Visits: root 1 + 1 (style copy); two children each 1 + path 1; two
    // lines each 1 + 1 + 6 endpoint numbers.
    DisplayList d;
    d.group(0, {tag(1), tag(2)}).line(1).line(2);
    d.visits = 2 + 4 + 16;
    // With exactly 22 visits the walk succeeds and leaves 0. With 21 it fails, and the counter
    // still ends at 0.
    EXPECT_TRUE(d.walk());
    EXPECT_EQ(d.visits, 0u);
    d.visits = 2 + 4 + 15;
    EXPECT_EQ(error_or_empty(d.walk()), "RSe aggregate work limit exceeded");
    EXPECT_EQ(d.visits, 0u);
}

const CurveGeometry& only_curve(const Result<DisplaySpace>& s) { return std::get<CurveGeometry>(s->items.at(0).geometry); }

// A circle with normal +z and radius 2 gets u = (0,2,0), v = (-2,0,0) and a range from 0 to one
// full turn. With normal +x the basis becomes u = (0,0,2), v = (0,-2,0). The walk translation
// moves only the centre.
TEST(DisplayItems, CurvesKeepTheirExactBasisAndRange) {
    auto curve = [](std::string_view kind, std::string_view field, Doubles values, std::vector<DrawingField> extra = {}) {
        DisplayList d;
        extra.insert(extra.begin(), f(field, std::move(values)));
        d.group(0, {tag(1)}).add(1, kind, std::move(extra));
        return d;
    };
    DisplayList up = curve("stored_circle_candidate", "circle_center_normal_radius", {0, 0, 0, 0, 0, 1, 2});
    Result<DisplaySpace> s = up.walk();
    ASSERT_TRUE(s) << s.error_text();
    EXPECT_EQ(only_curve(s).u, (DisplayPoint{0, 2, 0}));
    EXPECT_EQ(only_curve(s).v, (DisplayPoint{-2, 0, 0}));
    EXPECT_EQ(only_curve(s).end, 6.283185307179586);
    EXPECT_FALSE(only_curve(s).filled);
    DisplayList side = curve("stored_circle_candidate", "circle_center_normal_radius", {0, 0, 0, 1, 0, 0, 2},
                             {f("filled_conic_candidate", std::uint8_t{1})});
    Result<DisplaySpace> t = side.walk(0, translation(5, 5, 5));
    ASSERT_TRUE(t) << t.error_text();
    EXPECT_EQ(only_curve(t).center, (DisplayPoint{5, 5, 5}));
    EXPECT_EQ(only_curve(t).u, (DisplayPoint{0, 0, 2}));  // a vector: no translation
    EXPECT_EQ(only_curve(t).v, (DisplayPoint{0, -2, 0}));
    EXPECT_EQ(only_curve(t).filled, true);
    JsonWriter w;
    write_json(w, t->items[0].geometry);
    EXPECT_EQ(w.text(), R"({"kind":"curve","center":[5.0,5.0,5.0],"u":[0.0,0.0,2.0],"v":[0.0,-2.0,0.0],"start":0.0,"end":6.283185307179586,"filled":true})");

    const double turn = 6.283185307179586;
    struct Case {
        DisplayList list;
        const char* text;
    };
    // An arc reads 12 numbers. The last two are the start and end angles, and the range may reach
    // a full turn but not 2e-9 past it, nor be empty (1 to 1). A normal of length 2 is rejected,
    // and so is an axis along the normal. A negative circle radius is rejected as a range. An
    // explicit fill byte of 0 is rejected, while a missing fill byte means unfilled. An ellipse
    // with only 12 of its 13 numbers fails as invalid display numbers.
    Case cases[] = {
        {curve("stored_arc_candidate", "arc_center_normal_axis_radius_angles", {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, turn}), ""},
        {curve("stored_arc_candidate", "arc_center_normal_axis_radius_angles", {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, turn + 2e-9}),
         "unsupported stored curve range"},
        {curve("stored_arc_candidate", "arc_center_normal_axis_radius_angles", {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1}),
         "unsupported stored curve range"},
        {curve("stored_arc_candidate", "arc_center_normal_axis_radius_angles", {0, 0, 0, 0, 0, 2, 1, 0, 0, 1, 0, 1}),
         "non-unit stored curve normal"},
        {curve("stored_arc_candidate", "arc_center_normal_axis_radius_angles", {0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1}),
         "invalid stored arc basis"},
        {curve("stored_circle_candidate", "circle_center_normal_radius", {0, 0, 0, 0, 0, 1, -1}), "unsupported stored curve range"},
        {curve("stored_circle_candidate", "circle_center_normal_radius", {0, 0, 0, 0, 0, 1, 1},
               {f("filled_conic_candidate", std::uint8_t{0})}), "unsupported stored conic fill"},
        {curve("stored_ellipse_candidate", "ellipse_center_radii_axes_angles", {0, 0, 0, 2, 1, 1, 0, 0, 0, 1, 0, 0, 1}), ""},
        {curve("stored_ellipse_candidate", "ellipse_center_radii_axes_angles", {0, 0, 0, 2, 1, 1, 0, 0, 1, 1, 0, 0, 1}),
         "invalid stored ellipse basis"},
        {curve("stored_ellipse_candidate", "ellipse_center_radii_axes_angles", {0, 0, 0, 2, 1, 1, 0, 0, 0, 1, 0, 0}),
         "invalid display numbers"},
    };
    for (Case& c : cases) EXPECT_EQ(error_or_empty(c.list.walk()), c.text);
}

TEST(DisplayItems, TextsTrianglesAndSplines) {
    auto text = [](Doubles placement, std::uint32_t font) {
        DisplayList d;
        d.group(0, {tag(1)}).add(1, "stored_text_candidate",
                                 {f("text", std::string("AB")), f("position_and_direction_candidate", std::move(placement)),
                                  f("raw_text_flags", std::uint16_t{3}), f("style_index_candidate", Words{font})});
        DrawingFont arial;
        arial.id = 9;
        arial.family = "Arial";
        d.fonts.emplace(9, arial);
        return d;
    };
    // The text direction (0.6, 0.8, 0) gives the up vector (-0.8, 0.6, 0), a quarter turn within
    // the sheet plane.
    DisplayList tilted = text({1, 2, 0, 0.6, 0.8, 0}, 9);
    Result<DisplaySpace> s = tilted.walk();
    ASSERT_TRUE(s) << s.error_text();
    const auto& t = std::get<TextGeometry>(s->items[0].geometry);
    EXPECT_EQ(t.up, (DisplayPoint{-0.8, 0.6, 0}));
    EXPECT_EQ(t.font->family, "Arial");
    // Font id 4 is not in the font table. The text still decodes, and its font is written as null.
    DisplayList unknown_font = text({1, 2, 0, 1, 0, 0}, 4);
    Result<DisplaySpace> u = unknown_font.walk();
    ASSERT_TRUE(u) << u.error_text();
    JsonWriter w;
    write_json(w, u->items[0].geometry);
    EXPECT_EQ(w.text(), R"({"kind":"text","text":"AB","position":[1.0,2.0,0.0],"direction":[1.0,0.0,0.0],"up":[0.0,1.0,0.0],"raw_flags":3,"font":null})");
    // A z component of 1e-300 in the direction is enough to reject the text plane.
    EXPECT_EQ(error_or_empty(text({1, 2, 0, 1, 0, 1e-300}, 9).walk()), "unsupported text plane/direction");
    DisplayList tight = text({1, 2, 0, 1, 0, 0}, 9);
    // "AB" is 2 bytes and "Arial" is 5, which is 7 and above the limit of 6, so the font family
    // counts toward the text budget.
    tight.limits.max_text_bytes = 2 + 4;  // the text fits, the font name does not
    EXPECT_EQ(error_or_empty(tight.walk()), "drawing text byte limit exceeded");

    auto triangles = [](Floats vertices, Words indices) {
        DisplayList d;
        d.group(0, {tag(1)}).add(1, "stored_triangles_candidate",
                                 {f("triangle_vertices", std::move(vertices)), f("triangle_indices", std::move(indices))});
        return d;
    };
    // Six vertices and six indices form two triangles. Five indices do not make whole triangles
    // and fail as topology.
    DisplayList two = triangles({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 1, 6, 5, 1, 5, 6, 1}, {0, 1, 2, 3, 4, 5});
    Result<DisplaySpace> tri = two.walk();
    ASSERT_TRUE(tri) << tri.error_text();
    EXPECT_EQ(std::get<TrianglesGeometry>(tri->items[0].geometry).vertices.size(), 6u);
    EXPECT_EQ(error_or_empty(triangles({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 1, 6, 5, 1}, {0, 1, 2, 3, 4}).walk()),
              "invalid saved triangle topology");
    // The first triangle's three vertices lie on one line. The second is not degenerate, but its z
    // values differ, and it fails with the same text.
    EXPECT_EQ(error_or_empty(triangles({0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2}).walk()),
              "degenerate or nonplanar saved triangle");
    EXPECT_EQ(error_or_empty(triangles({0, 0, 0, 1, 0, 0, 0, 1, 1}, {0, 1, 2}).walk()),
              "degenerate or nonplanar saved triangle");

    auto spline = [](Doubles knots, Doubles control) {
        DisplayList d;
        d.group(0, {tag(1)}).add(1, "stored_bspline_candidate",
                                 {f("spline_degree", Words{3}), f("spline_knots", std::move(knots)), f("spline_weights", Doubles{}),
                                  f("spline_control_points", std::move(control)), f("spline_parameter_range", Doubles{0, 1})});
        return d;
    };
    // Degree 3 with knots 0,0,0,0,1,1,1,1 gives one cubic span, sampled into 17 points. At its
    // middle parameter the controls (0,0), (1,1), (2,1), (3,0) give x = 1.5 and y = 3 x 0.25 x 0.5
    // + 3 x 0.5 x 0.25 = 0.75.
    DisplayList one = spline({0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0});
    Result<DisplaySpace> a = one.walk();
    ASSERT_TRUE(a) << a.error_text();
    const auto& points = std::get<PolylineGeometry>(a->items[0].geometry).points;
    ASSERT_EQ(points.size(), 17u);
    EXPECT_EQ(points.front(), (DisplayPoint{0, 0, 0}));
    EXPECT_EQ(points.back(), (DisplayPoint{3, 0, 0}));
    EXPECT_DOUBLE_EQ(points[8][0], 1.5);
    EXPECT_DOUBLE_EQ(points[8][1], 0.75);
    // The interior knot 0.5 splits the curve into two spans of 16 segments each, giving 2 x 16 + 1
    // = 33 points. A limit of 32 therefore fails.
    DisplayList twice = spline({0, 0, 0, 0, 0.5, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0, 4, 0, 0});
    Result<DisplaySpace> b = twice.walk();
    ASSERT_TRUE(b) << b.error_text();
    EXPECT_EQ(std::get<PolylineGeometry>(b->items[0].geometry).points.size(), 33u);
    DisplayList few_points = spline({0, 0, 0, 0, 0.5, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0, 4, 0, 0});
    few_points.limits.max_polyline_points = 32;
    EXPECT_EQ(error_or_empty(few_points.walk()), "drawing polyline point limit exceeded");
}

}  // namespace
}  // namespace plenwick::drawing
