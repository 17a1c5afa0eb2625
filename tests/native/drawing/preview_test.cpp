/*
 * Tests the drawing preview that build_drawing_preview makes from a DrawingScene, and the result
 * text that serialize_drawing_result writes. The helpers build display items that share or repeat
 * styles, so the tests can check how styles are interned per space. They also check the preview
 * JSON for empty and minimal scenes, the output-byte limit on interned style texts, and the order
 * of keys and diagnostics in the full result. Expected byte sizes come from style_text, so they
 * follow the style serializer rather than fixed numbers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json_reader.hpp"
#include "drawing/budget.hpp"
#include "drawing/preview.hpp"
#include "drawing/result.hpp"

namespace plenwick::drawing {
namespace {

// Makes a style that differs from another one only by its width or by where its single 4-byte
// evidence span starts. Each call makes a new object, so equal content never means a shared
// pointer.
SharedStyle style_of(std::optional<double> width, std::uint64_t evidence_start = 0) {
    ItemStyle s;
    s.width = width;
    // The span runs over bytes [evidence_start, evidence_start + 4). So style_of(0.5, 8) matches
    // style_of(0.5) in width but not in evidence.
    s.sources.push_back(SpanEvidence{make_origin(SharedText("d"), "/RSeStorage/Bx", kInflatedStream), evidence_start,
                                     evidence_start + 4});
    return std::make_shared<const ItemStyle>(std::move(s));
}

void add_item(SceneSpace& space, SharedStyle style) {
    // Items are appended in call order, and a space's style_indices follow this same order.
    DisplayItem& item = space.display.items.emplace_back();
    item.geometry = PolylineGeometry{};
    item.style = std::move(style);
}

// Serializes one style on its own. The tests use it to predict the styles array text and to sum
// byte totals for the limit cases.
std::string style_text(const SharedStyle& style) {
    JsonWriter w;
    write_json(w, *style);
    return w.text();
}

std::string json_of(const DrawingPreview& preview) {
    JsonWriter w;
    write_json(w, preview);
    return w.text();
}

TEST(DrawingPreview, EmptySceneAndEmptySpace) {
    DrawingScene scene;
    scene.source_sha256 = "abc";
    scene.diagnostics = {"one"};
    // With no spaces the preview is still ok: its status is unavailable, it is not qualified, and
    // the sha and diagnostics pass through unchanged.
    auto preview = build_drawing_preview(scene, DrawingLimits::hard());
    ASSERT_TRUE(preview.ok());
    EXPECT_EQ(json_of(*preview), R"({"status":"unavailable","qualified":false,"source_sha256":"abc",)"
                                 R"("units":"source_units_unverified","spaces":[],"diagnostics":["one"]})");
    scene.spaces.emplace_back();
    // An infinite extent coordinate is written as null, and the finite 420 is written as 420.0.
    scene.spaces[0].extent_candidate = {420, std::numeric_limits<double>::infinity()};
    preview = build_drawing_preview(scene, DrawingLimits::hard());
    ASSERT_TRUE(preview.ok());
    EXPECT_NE(json_of(*preview).find(R"("spaces":[{"segment_id":"00000000-0000-0000-0000-000000000000",)"
                                     R"("extent_candidate":[420.0,null],"bindings":[],"views":[],"items":[],)"
                                     R"("styles":[],"omitted":[]}])"),
              std::string::npos)
        << json_of(*preview);
}

TEST(DrawingPreview, StylesAreInternedPerSpaceByTheirWholeText) {
    DrawingScene scene;
    scene.spaces.resize(2);
    // Equal content in separate objects, a shared object, other evidence,
    // another width.
    const SharedStyle a1 = style_of(0.5), a2 = style_of(0.5), moved = style_of(0.5, 8), wide = style_of(2.0);
    // The expected indices {0,0,0,1,2,0} show that a1 and a2 share index 0 because their texts are
    // equal. moved gets a new index because only its evidence start differs, and wide comes next.
    for (const SharedStyle& s : {a1, a2, a1, moved, wide, a2}) add_item(scene.spaces[0], s);
    add_item(scene.spaces[1], wide);
    add_item(scene.spaces[1], a1);
    auto preview = build_drawing_preview(scene, DrawingLimits::hard());
    ASSERT_TRUE(preview.ok()) << preview.error_text();
    ASSERT_EQ(preview->spaces.size(), 2u);
    EXPECT_EQ(preview->spaces[0].style_indices, (std::vector<std::uint64_t>{0, 0, 0, 1, 2, 0}));
    ASSERT_EQ(preview->spaces[0].styles.size(), 3u);
    EXPECT_EQ(*preview->spaces[0].styles[1], *moved);
    EXPECT_EQ(*preview->spaces[0].styles[2], *wide);
    // Each space has its own table in order of first appearance, so wide is 0 here even though it
    // was index 2 in space 0.
    EXPECT_EQ(preview->spaces[1].style_indices, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(*preview->spaces[1].styles[0], *wide);

    const std::string json = json_of(*preview);
    EXPECT_NE(json.find(R"("style_index":1})"), std::string::npos);
    EXPECT_NE(json.find(R"("styles":[)" + style_text(wide) + "," + style_text(a1) + "]"), std::string::npos) << json;
}

TEST(DrawingPreview, InternedTextsOfAllSpacesAreBoundedByTheOutputLimit) {
    DrawingScene scene;
    scene.spaces.resize(2);
    const SharedStyle a = style_of(0.5), b = style_of(1.5);
    add_item(scene.spaces[0], a);
    add_item(scene.spaces[0], b);
    add_item(scene.spaces[0], a);
    add_item(scene.spaces[1], a);  // counts again in its own space
    // Space 0 holds a twice and b once, but a counts once there. Space 1 counts a again, so the
    // sum is two copies of a's text plus one of b's.
    const std::uint64_t total = 2 * style_text(a).size() + style_text(b).size();
    struct Case {
        std::uint64_t limit;
        bool ok;
    };
    // total passes, and one byte less fails. A limit smaller than a single style text also fails.
    for (const Case c : {Case{total, true}, Case{total - 1, false}, Case{style_text(a).size() - 1, false}}) {
        DrawingLimits limits = DrawingLimits::hard();
        limits.max_output_bytes = c.limit;
        auto preview = build_drawing_preview(scene, limits);
        EXPECT_EQ(preview.ok(), c.ok) << c.limit;
        if (!c.ok) {
            EXPECT_EQ(preview.error_text(), std::string(kOutputLimitExceeded)) << c.limit;
        }
    }
    DrawingLimits invalid = DrawingLimits::hard();
    // One more than the hard cap named in the error. It is refused as an invalid limit before any
    // output is measured.
    invalid.max_output_bytes = 100663297;
    auto refused = build_drawing_preview(scene, invalid);
    EXPECT_EQ(refused.error_text(), "drawing max_output_bytes exceeds hard limit 100663296");
}

TEST(DrawingResult, KeysInOrderAndDiagnosticsOfInventoryThenSegments) {
    DrawingInventory inventory;
    inventory.source_sha256 = "ff";
    inventory.diagnostics.push_back(new_diagnostic("drawing.a", "warning", "first"));
    inventory.segments.resize(2);
    inventory.segments[0].diagnostics.push_back(new_diagnostic("drawing.b", "warning", "second"));
    inventory.segments[1].diagnostics.push_back(new_diagnostic("drawing.c", "warning", "third"));
    inventory.segments[1].diagnostics.push_back(new_diagnostic("drawing.d", "warning", "fourth"));
    const DrawingSheets sheets;
    const DrawingScene scene;
    auto preview = build_drawing_preview(scene, DrawingLimits::hard());
    ASSERT_TRUE(preview.ok());
    const std::vector<DrawingImage> images;
    JsonWriter w;
    // The inventory has two segments with diagnostics, but the sheets, scene and images are all
    // empty defaults.
    serialize_drawing_result({inventory, sheets, *preview, images, gather_drawing_diagnostics(inventory)}, w);
    const std::string text = w.text();
    // rfind at position 0 checks that the text begins with this prefix.
    EXPECT_EQ(text.rfind(R"({"api_version":1,"wire_version":2,"source_sha256":"ff","metadata":{)", 0), 0u) << text;
    std::size_t at = 0;
    // Each key is searched for only after the end of the previous match, so the loop checks their
    // order. The diagnostics list the inventory's own diagnostic first, then each segment's in
    // order.
    for (std::string_view key : {R"(,"sheets":{"status":"unavailable")", R"(,"preview":{)", R"(,"images":[],)",
                                 R"("diagnostics":[{"code":"drawing.a")", R"({"code":"drawing.b")",
                                 R"({"code":"drawing.c")", R"({"code":"drawing.d")"}) {
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in " << text;
        at = found + key.size();
    }
    // The diagnostics array closes the result object last.
    EXPECT_TRUE(text.ends_with("]}")) << text;
}

}  // namespace
}  // namespace plenwick::drawing
