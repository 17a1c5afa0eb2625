/*
 * Tests add_sheet_view and place_sheet_image against records built by hand rather than parsed.
 * SheetFixture holds one sheet-space segment, an ordinal index into its stored records, the
 * budget, a visit counter, the view-bitmap registry, and the items and views produced so far.
 * context() bundles these by reference for each call, and add_view and place then append to items
 * and views. The tests check view records and their JSON, the image item that a cached picture
 * makes and where it lands, bitmap identifiers shared through a registry copied from one fixture
 * to the next, refusals, and how much budget and visit allowance each call uses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/limits.hpp"
#include "drawing/sheet_views.hpp"
#include "support/rse_builder.hpp"

namespace plenwick::drawing {
namespace {

using testkit::rse::guid_from_seed;

// For example, kLocal | 5 names ordinal 4, the fixture's bitmap record, and kLocal | 6 names the
// line at ordinal 5.
constexpr std::uint32_t kLocal = 0x80000000u;  // a local display reference: ordinal + 1 in the low bits

// Only values is set from the identity placement, so images placed with it keep their stored
// coordinates.
CompactTransform identity_transform() {
    CompactTransform t;
    t.values = PlacementMatrix::identity().values;
    return t;
}

// The source span runs from 100 * ordinal to 100 * ordinal + 50, so each ordinal gets its own
// offsets. Ordinal 4, for example, spans 400 to 450.
DrawingRecord record(std::uint64_t ordinal, std::string_view interpretation, std::string_view stream,
                     std::vector<DrawingField> fields) {
    DrawingRecord r;
    r.ordinal = ordinal;
    r.interpretation = interpretation;
    r.source = {make_origin("d.idw", stream, kInflatedStream), 100 * ordinal, 100 * ordinal + 50};
    r.fields = std::move(fields);
    return r;
}

// bounds are read as x0, y0, z0, x1, y1, z1, as the refusal cases show: {5,0,0,5,297,0} is refused
// because x0 equals x1. A bitmap_tag of 0 names no cached picture.
DrawingRecord view_placement(std::uint64_t ordinal, DrawingFieldValue name, std::uint32_t bitmap_tag,
                             std::vector<double> bounds = {0, 0, 0, 210, 297, 0}) {
    return record(ordinal, "sheet_view_placement", "/RSeStorage/Bsheet",
                  {{"view_name_unresolved", std::move(name), 0, 0},
                   {"view_bitmap_reference", std::vector<std::uint32_t>{bitmap_tag}, 0, 0},
                   {"view_bitmap_bounds", std::move(bounds), 0, 0}});
}

// height_width is ordered height then width. {50, 80} yields u = {80,0,0} and v = {0,-50,0}.
DrawingRecord image_placement(std::uint64_t ordinal, std::vector<double> height_width, DrawingFieldValue format,
                              std::uint32_t reference) {
    return record(ordinal, kImageInterpretation, "/RSeStorage/Bsheet",
                  {{"transform_candidate", identity_transform(), 0, 0},
                   {"image_height_width", std::move(height_width), 0, 0},
                   {"image_format", std::move(format), 0, 0},
                   {"image_reference", std::vector<std::uint32_t>{reference}, 0, 0}});
}

// One sheet-space segment with a bitmap record at ordinal 4 (in `bitmap_stream`)
// and a line at ordinal 5, and the scene state of a whole scene.
struct SheetFixture {
    DrawingLimits limits = DrawingLimits::hard();
    // The budget is built from limits, so limits must be declared first. ViewRefusals rebuilds it
    // after it changes a limit.
    DrawingBudget budget{limits};
    // Each call can draw on this visit allowance; one image placement takes 32 of it.
    std::uint64_t visits = 1000;
    // A test copies the registry into the next fixture to stand for the scene carrying it from one
    // space to the next.
    ViewBitmapRegistry bitmaps;
    DrawingSegment segment;
    std::vector<DrawingRecord> stored;
    // The index holds pointers into stored, so stored must not grow after the constructor fills
    // the index.
    DisplayRecordIndex index;
    std::vector<DisplayItem> items;
    std::vector<DrawingView> views;

    // major is the segment's major. The default of 26 puts the cached image at the mark, and seed
    // gives each fixture its own segment id.
    explicit SheetFixture(std::uint8_t major = 26, std::uint8_t seed = 1, std::string_view bitmap_stream = "/RSeStorage/Bsheet") {
        segment.id = guid_from_seed(seed);
        segment.major = major;
        stored.push_back(record(4, kViewBitmapInterpretation, bitmap_stream, {}));
        stored.push_back(record(5, "stored_line_candidate", "/RSeStorage/Bsheet", {}));
        for (const DrawingRecord& r : stored) index[r.ordinal] = &r;
        // Two items the view's display root produced before the bitmap is placed.
        items.resize(2);
    }
    SheetViewContext context() { return {segment, index, visits, budget, bitmaps}; }
    // mark is the item position passed to add_sheet_view. Where the cached image goes relative to
    // it depends on the segment's major.
    Status add_view(const DrawingRecord& p, std::size_t mark = 0) {
        return add_sheet_view({items, views}, context(), p, PlacementMatrix::identity(), mark);
    }
    Status place(const DrawingRecord& i) {
        return place_sheet_image({items, views}, context(), i, PlacementMatrix::identity());
    }
};

// std::get throws if the item's geometry is not an image.
const ImageGeometry& image_of(const DisplayItem& item) { return std::get<ImageGeometry>(item.geometry); }

TEST(SheetViews, ViewWithoutCacheCostsAViewAndItsNameAndMakesNoItem) {
    SheetFixture f;
    // The text budget later drops by 5, the byte length of "Front".
    const std::uint64_t views_before = f.budget.views_left, text_before = f.budget.text_bytes_left;
    ASSERT_TRUE(f.add_view(view_placement(9, std::string("Front"), 0)).ok());
    ASSERT_EQ(f.views.size(), 1u);
    const DrawingView& v = f.views[0];
    EXPECT_EQ(v.name, "Front");
    EXPECT_EQ(v.placement_record, 9u);
    // A view with no cache still carries two diagnostics. A cached view in the next test carries
    // only one.
    EXPECT_EQ(v.diagnostics, (std::vector<ViewDiagnostic>{ViewDiagnostic::view_type_parent_rotation_and_clip_unverified,
                                                          ViewDiagnostic::view_cache_absent}));
    EXPECT_FALSE(v.cache_bounds);
    EXPECT_FALSE(v.image_reference);
    EXPECT_EQ(f.items.size(), 2u);
    EXPECT_EQ(f.budget.views_left, views_before - 1);
    EXPECT_EQ(f.budget.text_bytes_left, text_before - 5);

    JsonWriter w;
    write_json(w, v);
    const std::string json = w.text();
    EXPECT_NE(json.find(R"("cache_bounds":null,"image_reference":null)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("diagnostics":["view_type_parent_rotation_and_clip_unverified","view_cache_absent"])"),
              std::string::npos)
        << json;
    // rfind at position 0 checks only that the JSON starts with these keys in this order.
    EXPECT_EQ(json.rfind(R"({"placement_record":9,"name":"Front","placement_transform":)", 0), 0u) << json;
}

// With two items already present and mark 1, majors 26 and 28 put the image at index 1. Major 31
// puts it at index 2, after both items.
TEST(SheetViews, CachedPictureBecomesAnImageItemBehindColourCachesAndInFrontOfMonochromeOnes) {
    for (std::uint8_t major : {26, 28, 31}) {
        SheetFixture f(major);
        ASSERT_TRUE(f.add_view(view_placement(9, std::string("A"), kLocal | 5), 1).ok()) << int(major);
        ASSERT_EQ(f.items.size(), 3u);
        const std::size_t at = major == 31 ? 2 : 1;
        const DisplayItem& item = f.items[at];
        ASSERT_TRUE(std::holds_alternative<ImageGeometry>(item.geometry)) << int(major);
        const ImageGeometry& g = image_of(item);
        // 0x80000000 is the first identifier the empty registry hands out.
        EXPECT_EQ(g.reference, 0x80000000u);
        EXPECT_EQ(g.format, 3);
        // Bounds {0,0,0,210,297,0} give an origin at (x0, y1) = (0, 297), u across the width of
        // 210, and v down the height of 297.
        EXPECT_EQ(g.origin, (DisplayPoint{0, 297, 0}));
        EXPECT_EQ(g.u, (DisplayPoint{210, 0, 0}));
        EXPECT_EQ(g.v, (DisplayPoint{0, -297, 0}));
        // The item points at the bitmap record (ordinal 4) and also keeps the placement record
        // (ordinal 9).
        EXPECT_EQ(item.record_ordinal, 4u);
        EXPECT_EQ(item.placement_record, 9u);
        EXPECT_EQ(item.source, f.stored[0].source);
        EXPECT_TRUE(item.group_path.empty());
        ASSERT_TRUE(item.style);
        EXPECT_EQ(*item.style, ItemStyle{});
        EXPECT_EQ(f.views[0].image_reference, 0x80000000u);
        EXPECT_EQ(f.views[0].cache_bounds, (std::array<double, 6>{0, 0, 0, 210, 297, 0}));
        EXPECT_EQ(f.views[0].diagnostics.size(), 1u);
        // The registry records, for each bitmap stream, the major of the segment that first used
        // it.
        EXPECT_EQ(f.bitmaps.majors.at("/RSeStorage/Bsheet"), major);
    }
}

TEST(SheetViews, BitmapIdentifiersAreSharedPerRecordAndCountedAcrossSpaces) {
    SheetFixture f;
    ASSERT_TRUE(f.add_view(view_placement(9, std::string("A"), kLocal | 5)).ok());
    ASSERT_TRUE(f.add_view(view_placement(10, std::string("B"), kLocal | 5)).ok());
    // Both views refer to the same bitmap record, so they share one identifier.
    EXPECT_EQ(f.views[1].image_reference, 0x80000000u);

    // The next sheet space: another segment, the scene's registry carried over.
    SheetFixture next(26, 2);
    next.bitmaps = f.bitmaps;
    ASSERT_TRUE(next.add_view(view_placement(9, std::string("C"), kLocal | 5)).ok());
    // The same ordinal in another segment is a different record, so it gets the next identifier.
    EXPECT_EQ(next.views[0].image_reference, 0x80000001u);

    // The same stream used by a segment of another major.
    SheetFixture other(31, 3);
    other.bitmaps = next.bitmaps;
    // A stream already registered under major 26 is refused for a major-31 segment.
    Status conflict = other.add_view(view_placement(9, std::string("D"), kLocal | 5));
    ASSERT_FALSE(conflict.ok());
    EXPECT_EQ(conflict.error_text(), "conflicting view bitmap profiles");
}

TEST(SheetViews, ViewRefusals) {
    struct Case {
        const char* name;
        DrawingRecord placement;
        std::string text;
    };
    // kLocal | 8 names ordinal 7, which is not in the index, and kLocal | 6 names the line record.
    // Each case runs on a fresh fixture, and no view may be left behind.
    const std::vector<Case> cases = {
        {"name not text", view_placement(9, std::vector<std::uint32_t>{1}, 0), "invalid saved view name"},
        {"bitmap not decoded", view_placement(9, std::string("A"), kLocal | 8), "view bitmap not decoded"},
        {"bitmap target a line", view_placement(9, std::string("A"), kLocal | 6), "invalid view bitmap target"},
        {"x0 = x1", view_placement(9, std::string("A"), kLocal | 5, {5, 0, 0, 5, 297, 0}), "invalid view bitmap bounds"},
        {"y0 > y1", view_placement(9, std::string("A"), kLocal | 5, {0, 9, 0, 5, 1, 0}), "invalid view bitmap bounds"},
        {"NaN bound", view_placement(9, std::string("A"), kLocal | 5, {0, 0, 0, std::nan(""), 1, 0}),
         "invalid display numbers"},
    };
    for (const Case& c : cases) {
        SheetFixture f;
        Status got = f.add_view(c.placement);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error_text(), c.text) << c.name;
        EXPECT_TRUE(f.views.empty()) << c.name;
    }
    SheetFixture f;
    // With a view limit of zero, even a view that has no cache is refused.
    f.limits.max_views = 0;
    f.budget = DrawingBudget(f.limits);
    Status spent = f.add_view(view_placement(9, std::string("A"), 0));
    ASSERT_FALSE(spent.ok());
    EXPECT_EQ(spent.error_text(), "drawing view limit exceeded");
}

TEST(SheetViews, ImagePlacementSpansHeightAndWidth) {
    SheetFixture f;
    // Format 2 with a positive height and width and a non-zero reference is accepted.
    ASSERT_TRUE(f.place(image_placement(7, {50, 80}, std::uint8_t{2}, 12)).ok());
    ASSERT_EQ(f.items.size(), 3u);
    const DisplayItem& item = f.items.back();
    const ImageGeometry& g = image_of(item);
    EXPECT_EQ(g.reference, 12u);
    EXPECT_EQ(g.format, 2);
    // The identity transform leaves the origin at zero. The item's record and placement record are
    // both the image placement itself, ordinal 7.
    EXPECT_EQ(g.origin, (DisplayPoint{0, 0, 0}));
    EXPECT_EQ(g.u, (DisplayPoint{80, 0, 0}));
    EXPECT_EQ(g.v, (DisplayPoint{0, -50, 0}));
    EXPECT_EQ(item.record_ordinal, 7u);
    EXPECT_EQ(item.placement_record, 7u);
    EXPECT_EQ(f.visits, 1000u - 32);

    struct Case {
        const char* name;
        DrawingRecord image;
        std::string text;
    };
    // Formats 1 and 3, a zero height, a negative width and a zero reference are all refused with
    // the same text. A format stored as u16 fails its type check first.
    const std::vector<Case> refused = {
        {"format 1", image_placement(7, {50, 80}, std::uint8_t{1}, 12), "unsupported image placement"},
        {"format 3", image_placement(7, {50, 80}, std::uint8_t{3}, 12), "unsupported image placement"},
        {"height 0", image_placement(7, {0, 80}, std::uint8_t{0}, 12), "unsupported image placement"},
        {"width negative", image_placement(7, {50, -1}, std::uint8_t{0}, 12), "unsupported image placement"},
        {"reference 0", image_placement(7, {50, 80}, std::uint8_t{2}, 0), "unsupported image placement"},
        {"format u16", image_placement(7, {50, 80}, std::uint16_t{2}, 12), "invalid image format"},
    };
    for (const Case& c : refused) {
        SheetFixture g;
        Status got = g.place(c.image);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error_text(), c.text) << c.name;
        // A refused image leaves the two items already present untouched.
        EXPECT_EQ(g.items.size(), 2u) << c.name;
    }
}

}  // namespace
}  // namespace plenwick::drawing
