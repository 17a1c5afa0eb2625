/*
 * Checks how apply_display_attributes and finish_item_style build an ItemStyle for one drawing
 * object. The object's attribute_reference names an attribute-list record in the display segment.
 * Each list entry names an attribute record (layer binding, colour, boolean, stroke), which is
 * applied in list order. A layer binding resolves into a layer definition held in a second segment
 * of a ReferenceDrawing. StyledDrawing sets up these records and the ownership maps, then runs the
 * two calls with a visit counter and a reference cache. Cases check the resulting fields, the
 * sorted unresolved words, the error texts, and how each charge draws on the visit counter.
 */
#include <gtest/gtest.h>

#include <functional>

#include "display_support.hpp"
#include "drawing/item_style.hpp"

namespace plenwick::drawing {
namespace {

using Words = std::vector<std::uint32_t>;
using Floats = std::vector<float>;
using Doubles = std::vector<double>;

// Gives each record the span 100*ordinal to 100*ordinal+50, so a test can tell sources apart by
// start offset (ordinal 11 starts at 1100).
DrawingRecord with_fields(std::uint64_t ordinal, std::string_view interpretation, std::vector<DrawingField> fields) {
    DrawingRecord r;
    r.ordinal = ordinal;
    r.interpretation = interpretation;
    r.source = {make_origin("d.idw", "/RSeStorage/Bsheet", kInflatedStream), 100 * ordinal, 100 * ordinal + 50};
    r.fields = std::move(fields);
    return r;
}

// Attribute records at fixed ordinals of the display segment; record 20 is
// stored but not decoded.
enum : std::uint32_t { kAttributes = 10, kLayer = 11, kColor = 12, kBoolean = 13, kStroke = 14, kLine = 15, kStored = 20 };

// With the defaults (scale 1, mask 1, all-ones colour) the binding yields no mask or
// colour-override words; mask 3 or colour 7 yield them.
std::vector<DrawingField> layer_binding(float scale = 1.0f, std::uint32_t mask = 1, std::uint32_t color = 0xFFFFFFFFu) {
    return {f("layer_binding_mask", Words{mask}), f("layer_reference", Words{1}), f("color_override", Words{color}),
            f("stroke_scale", Floats{scale}), f("layer_binding_flags", std::uint8_t{0})};
}
// 21 RGBA parameters, all 0.5 except the first, which the caller sets; a first value outside [0,
// 1] is rejected.
std::vector<DrawingField> color(std::uint32_t mask, float red) {
    Floats parameters(21, 0.5f);
    parameters[0] = red;
    return {f("color_mask", Words{mask}), f("color_rgba_parameters", parameters), f("color_flags", std::uint8_t{0})};
}
std::vector<DrawingField> boolean(std::uint32_t mask, DrawingFieldValue value) {
    return {f("attribute_mask", Words{mask}), f("attribute_boolean", std::move(value))};
}
// Default mask 8 yields no stroke-mask word; mask 4 yields one.
std::vector<DrawingField> stroke(float width, Doubles dashes, std::uint32_t mask = 8) {
    return {f("stroke_mask", Words{mask}),         f("stroke_flags", std::uint16_t{0}),
            f("stroke_width", Floats{width}),      f("stroke_mode", std::uint16_t{1}),
            f("stroke_pattern", std::uint16_t{0xFFFF}), f("stroke_byte", std::uint8_t{0}),
            f("stroke_list_type", std::uint16_t{2}), f("stroke_dashes", std::move(dashes)),
            f("stroke_parameters", Floats{-10000.0f, 1.0f, -0.038f}), f("stroke_pattern_copy", Words{0xFFFFFFFFu}),
            f("stroke_kind", Words{6})};
}
// Field order matters: index 4 is layer_width, which one case replaces directly.
std::vector<DrawingField> layer_definition(std::uint32_t pattern, std::uint8_t flag_a, Floats rgba = {0.1f, 0.2f, 0.3f, 1.0f}) {
    return {f("header_flags", Words{5}),       f("object_id", std::uint16_t{7}),
            f("layer_name", std::string("Visible")), f("layer_origin", std::string("")),
            f("layer_width", Doubles{0.35}),   f("line_pattern", Words{pattern}),
            f("layer_rgba", std::move(rgba)),  f("layer_color_mode", std::uint8_t{0}),
            f("layer_scale", Doubles{1.0}),    f("layer_flag_a", std::uint8_t{flag_a}),
            f("layer_flag_b", std::uint8_t{1}), f("layer_flag_c", std::uint8_t{0})};
}

// A display segment whose object record names an attribute list of
// `entries` (ordinals + 1); the layer lives in an "AppSegmentType" segment.
struct StyledDrawing {
    ReferenceDrawing drawing{"AppSegmentType"};
    std::vector<DrawingRecord> records;
    DisplayOwnership ownership;
    DisplayReferenceCache cache;
    // A budget large enough that only the visit test runs out.
    std::uint64_t visits = 10000;

    StyledDrawing(Words entries, std::vector<DrawingField> attribute_fields = {}) {
        drawing.referring().kind = "DlSheetDlSegmentType";
        drawing.target().records[0] = keyed_record(0, 5, std::uint16_t{7});
        drawing.target().records[0].interpretation = "layer_definition_candidate";
        drawing.target().records[0].fields = layer_definition(28100, 1);
        std::vector<DrawingField> list;
        // Entries are stored as ordinal + 1, so entry 11 names the layer-binding record at ordinal
        // 10 + 1.
        for (std::uint32_t e : entries) list.push_back(f("attribute_entry", Words{e + 1}));
        for (auto& extra : attribute_fields) list.push_back(extra);
        // Pushed in ordinal order 10 to 15, which record() relies on.
        records.push_back(with_fields(kAttributes, "display_attributes_candidate", list));
        records.push_back(with_fields(kLayer, "layer_binding_candidate", layer_binding()));
        records.push_back(with_fields(kColor, "display_color_candidate", color(1, 0.1f)));
        records.push_back(with_fields(kBoolean, "display_boolean_candidate", boolean(4, std::uint8_t{0})));
        records.push_back(with_fields(kStroke, "stroke_override_candidate", stroke(0.35f, {2.0, -1.0})));
        records.push_back(with_fields(kLine, "stored_line_candidate", {}));
    }
    // Valid only for ordinals 10 to 15; kStored has no record.
    DrawingRecord& record(std::uint32_t ordinal) { return records[ordinal - kAttributes]; }
    DrawingSegment& segment() { return drawing.referring(); }

    // The default reference kAttributes + 1 names the attribute list under the +1 convention.
    Result<ItemStyle> apply(std::uint32_t attribute_reference = kAttributes + 1, ItemStyle style = {}) {
        // Ownership is rebuilt on each call because it holds pointers into records, which a test
        // may have grown or changed.
        ownership = {};
        for (const DrawingRecord& r : records) {
            ownership.records.emplace(r.ordinal, &r);
            ownership.stored_ordinals.insert(r.ordinal);
        }
        // Ordinal 20 is marked stored but has no record, which gives the "stored but not decoded"
        // case.
        ownership.stored_ordinals.insert(kStored);
        const DrawingRecord object = with_fields(1, "stored_line_candidate", {f("attribute_reference", Words{attribute_reference})});
        PW_TRY(apply_display_attributes(style, object, {segment(), ownership, drawing.inventory, visits, cache}));
        finish_item_style(style);
        return style;
    }
};

std::vector<std::string> words_of(const ItemStyle& s) {
    std::vector<std::string> out;
    for (StyleUnresolved u : s.unresolved) out.emplace_back(word(u));
    return out;
}

TEST(ItemStyle, UnresolvedWordsAreDeclaredInByteOrder) {
    // Enum order must equal the lexicographic order of the words, so unresolved lists come out
    // sorted both ways.
    for (std::size_t i = 1; i < kStyleUnresolvedWords; ++i)
        EXPECT_LT(word(static_cast<StyleUnresolved>(i - 1)), word(static_cast<StyleUnresolved>(i)));
}

TEST(ItemStyle, ALayerBindingBringsNameWidthColourAndPattern) {
    StyledDrawing d({kLayer});
    Result<ItemStyle> s = d.apply();
    ASSERT_TRUE(s) << s.error_text();
    EXPECT_EQ(s->layer, "Visible");
    EXPECT_DOUBLE_EQ(*s->width, 0.35);
    EXPECT_EQ(*s->rgba, (std::array<double, 4>{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(*s->dash, Doubles{});  // 28100: continuous, nothing to verify
    // Equal revision ids without a revision table: the binding is not verified.
    EXPECT_EQ(words_of(*s), std::vector<std::string>{"layer_revision_binding_unverified"});
    // attributes record, binding record, then the resolution's four sources
    ASSERT_EQ(s->sources.size(), 2u + 4u);
    // Index 1 is the binding record at ordinal 11, so it starts at 1100.
    EXPECT_EQ(s->sources[1].start_offset, 100u * kLayer);

    JsonWriter w;
    write_json(w, *s);
    // 0.1f widened to double prints as 0.10000000149011612.
    EXPECT_NE(w.text().find(R"("visible":true,"width":0.35,"rgba":[0.10000000149011612,)"), std::string::npos) << w.text();
    EXPECT_NE(w.text().find(R"("dash":[],"layer":"Visible","sources":[{)"), std::string::npos) << w.text();
    EXPECT_NE(w.text().find(R"("unresolved":["layer_revision_binding_unverified"]})"), std::string::npos);
}

TEST(ItemStyle, LayerPatternsBecomeDashesOnlyWhereSettled) {
    struct Case {
        const char* what;
        std::function<void(StyledDrawing&)> mutate;
        std::optional<Doubles> dash;
        std::vector<std::string> words;
    };
    const float w38 = 0.038f;
    const std::vector<Case> cases{
        {"28101 at major 28 with flag a 1: the layer width", [](StyledDrawing& d) {
             d.drawing.target().records[0].fields = layer_definition(28101, 1);
         }, Doubles{12 * 0.35, 3 * 0.35}, {"dash_phase_and_fit_unverified", "layer_revision_binding_unverified"}},
        {"28103 at major 28: only 28101 is settled there", [](StyledDrawing& d) {
             d.drawing.target().records[0].fields = layer_definition(28103, 1);
         }, std::nullopt, {"layer_dash_pattern_not_decoded", "layer_revision_binding_unverified"}},
        {"28101 at major 31 with flag a 0: the fixed width", [](StyledDrawing& d) {
             d.segment().major = d.drawing.target().major = 31;
             d.drawing.target().records[0].fields = layer_definition(28101, 0);
         }, Doubles{12 * static_cast<double>(w38), 3 * static_cast<double>(w38)},
         {"dash_phase_and_fit_unverified", "layer_revision_binding_unverified"}},
        {"stroke scale 2 doubles the width and drops the pattern", [](StyledDrawing& d) {
             d.drawing.target().records[0].fields = layer_definition(28101, 1);
             d.record(kLayer).fields = layer_binding(2.0f);
         }, std::nullopt, {"layer_dash_pattern_not_decoded", "layer_revision_binding_unverified"}},
        {"mask and colour override not interpreted", [](StyledDrawing& d) {
             d.record(kLayer).fields = layer_binding(1.0f, 3, 7);
         }, Doubles{}, {"layer_binding_mask_unverified", "layer_color_override_not_interpreted",
                        "layer_revision_binding_unverified"}},
    };
    for (const Case& c : cases) {
        StyledDrawing d({kLayer});
        c.mutate(d);
        Result<ItemStyle> s = d.apply();
        ASSERT_TRUE(s) << c.what << ": " << s.error_text();
        EXPECT_EQ(s->dash, c.dash) << c.what;
        EXPECT_EQ(words_of(*s), c.words) << c.what;
    }
    // 12 times 0.038f widened to double is 0.4559999853372574, not 0.456.
    EXPECT_DOUBLE_EQ(static_cast<double>(w38) * 12, 0.4559999853372574);
}

TEST(ItemStyle, LaterAttributesOverrideAndVisibilityOnlyTurnsOff) {
    // Applied in list order: colour, then stroke, then visibility.
    StyledDrawing d({kColor, kStroke, kBoolean});
    Result<ItemStyle> s = d.apply();
    ASSERT_TRUE(s) << s.error_text();
    EXPECT_FALSE(s->visible);
    EXPECT_EQ(s->width, static_cast<double>(0.35f));
    // The signed sequence {2, -1} becomes the dash {2, 1}, a gap given as its magnitude.
    EXPECT_EQ(s->dash, (Doubles{2.0, 1.0}));
    EXPECT_EQ((*s->rgba)[0], static_cast<double>(0.1f));
    EXPECT_EQ(words_of(*s), std::vector<std::string>{"dash_phase_and_fit_unverified"});

    // A layer whose colour is four -2 removes an earlier colour.
    StyledDrawing removed({kColor, kLayer});
    removed.drawing.target().records[0].fields = layer_definition(28100, 1, {-2, -2, -2, -2});
    Result<ItemStyle> r = removed.apply();
    ASSERT_TRUE(r) << r.error_text();
    EXPECT_FALSE(r->rgba);

    // Inherited words survive, the dash word is recomputed, repeats go.
    ItemStyle inherited;
    inherited.unresolved = {StyleUnresolved::stroke_mask_not_interpreted, StyleUnresolved::dash_phase_and_fit_unverified};
    StyledDrawing again({kBoolean, kBoolean + 100});
    again.records.push_back(with_fields(kBoolean + 100, "display_boolean_candidate", boolean(3, std::uint8_t{0})));
    Result<ItemStyle> i = again.apply(kAttributes + 1, inherited);
    ASSERT_TRUE(i) << i.error_text();
    // The dash word is dropped because no stroke is applied here; mask 3 on the second boolean
    // adds its word in sorted order.
    EXPECT_EQ(words_of(*i), (std::vector<std::string>{"boolean_mask_not_interpreted", "stroke_mask_not_interpreted"}));
}

TEST(ItemStyle, EachAttributeKindAndItsFaults) {
    struct Case {
        const char* what;
        Words entries;
        std::function<void(StyledDrawing&)> mutate;
        const char* error;  // "" when it applies
        std::vector<std::string> words;
    };
    auto none = [](StyledDrawing&) {};
    const std::vector<Case> cases{
        {"stored, undecoded attribute", {kStored}, none, "", {"attribute_type_not_decoded"}},
        {"attribute of another interpretation", {kLine}, none, "", {"attribute_semantics_not_decoded"}},
        {"attribute nowhere", {30}, none, "dangling display attribute", {}},
        {"repeated entry", {kColor, kColor}, none, "invalid/duplicate attribute entry", {}},
        {"entry 0", {}, [](StyledDrawing& d) { d.record(kAttributes).fields.push_back(f("attribute_entry", Words{0})); },
         "invalid/duplicate attribute entry", {}},
        {"entry of another kind", {}, [](StyledDrawing& d) { d.record(kAttributes).fields.push_back(f("attribute_entry", std::uint16_t{1})); },
         "invalid attribute reference", {}},
        {"colour mask 8 at 28", {kColor}, [](StyledDrawing& d) { d.record(kColor).fields = color(8, 0.1f); }, "",
         {"display_color_mask_not_interpreted"}},
        {"colour mask 8 at 24", {kColor}, [](StyledDrawing& d) { d.record(kColor).fields = color(8, 0.1f); d.segment().major = 24; }, "", {}},
        {"colour above 1", {kColor}, [](StyledDrawing& d) { d.record(kColor).fields = color(1, 1.5f); }, "invalid color", {}},
        {"colour below 0", {kColor}, [](StyledDrawing& d) { d.record(kColor).fields = color(1, -0.5f); }, "invalid color", {}},
        {"colour -0", {kColor}, [](StyledDrawing& d) { d.record(kColor).fields = color(1, -0.0f); }, "", {}},
        {"visible value 1", {kBoolean}, [](StyledDrawing& d) { d.record(kBoolean).fields = boolean(4, std::uint8_t{1}); }, "", {}},
        {"visible value 2", {kBoolean}, [](StyledDrawing& d) { d.record(kBoolean).fields = boolean(4, std::uint8_t{2}); },
         "unknown visibility value", {}},
        {"visible not a byte", {kBoolean}, [](StyledDrawing& d) { d.record(kBoolean).fields = boolean(4, std::uint16_t{0}); },
         "invalid visibility attribute", {}},
        {"mask 2 off the special form", {kBoolean}, [](StyledDrawing& d) { d.record(kBoolean).fields = boolean(2, std::uint8_t{0}); d.segment().major = 29; },
         "", {"boolean_mask_not_interpreted"}},
        {"stroke mask 4", {kStroke}, [](StyledDrawing& d) { d.record(kStroke).fields = stroke(0.35f, {}, 4); }, "",
         {"stroke_mask_not_interpreted"}},
        {"unsigned gaps", {kStroke}, [](StyledDrawing& d) { d.record(kStroke).fields = stroke(0.35f, {2.0, 1.0}); },
         "unsupported signed dash sequence", {}},
        {"odd dash count", {kStroke}, [](StyledDrawing& d) { d.record(kStroke).fields = stroke(0.35f, {2.0}); },
         "unsupported signed dash sequence", {}},
        {"width -1 at 28", {kStroke}, [](StyledDrawing& d) { d.record(kStroke).fields = stroke(-1.0f, {}); },
         "invalid stroke override width", {}},
        {"width -1 at 31 with the stroke list", {kStroke}, [](StyledDrawing& d) { d.record(kStroke).fields = stroke(-1.0f, {}); d.segment().major = 31; },
         "", {}},
        {"width -1 at 31, another stroke kind", {kStroke}, [](StyledDrawing& d) {
             d.record(kStroke).fields = stroke(-1.0f, {});
             d.record(kStroke).fields.back().value = Words{7};
             d.segment().major = 31;
         }, "invalid stroke override width", {}},
        {"layer width 0", {kLayer}, [](StyledDrawing& d) { d.drawing.target().records[0].fields[4].value = Doubles{0.0}; },
         "invalid layer width/scale", {}},
        {"layer is not a layer", {kLayer}, [](StyledDrawing& d) { d.drawing.target().records[0].interpretation = "stored_line_candidate"; },
         "invalid layer reference", {}},
        {"layer reference 0", {kLayer}, [](StyledDrawing& d) { d.record(kLayer).fields[1].value = Words{0}; },
         "null display binding", {}},
    };
    for (const Case& c : cases) {
        StyledDrawing d(c.entries);
        c.mutate(d);
        Result<ItemStyle> s = d.apply();
        // An empty error string marks a case that must succeed.
        if (*c.error) {
            EXPECT_EQ(s ? std::string() : s.error_text(), c.error) << c.what;
            continue;
        }
        ASSERT_TRUE(s) << c.what << ": " << s.error_text();
        EXPECT_EQ(words_of(*s), c.words) << c.what;
    }

    // The special hidden form of major-28 sheet display lists.
    StyledDrawing special({kBoolean});
    special.record(kBoolean).fields = boolean(2, std::uint8_t{0});
    // The case list shows that the same boolean at major 29 only adds a word instead of hiding the
    // item.
    EXPECT_FALSE(special.apply()->visible);
    // No attribute list at all, or reference 0: the inherited style as it was.
    StyledDrawing plain({kColor});
    ItemStyle inherited;
    inherited.layer = "kept";
    // Reference 0 returns the inherited style unchanged.
    EXPECT_EQ(*plain.apply(0, inherited), inherited);
    // Reference 13 names the colour record, which is not an attribute list.
    EXPECT_EQ(plain.apply(kColor + 1).error_text(), "invalid display attribute target");
    // Reference 40 names ordinal 39, which has no record.
    EXPECT_EQ(plain.apply(40).error_text(), "missing display attributes");
}

TEST(ItemStyle, EveryChargeTakesFromTheVisitCounter) {
    // attributes: 2 entries (2 visits), stroke dashes (2), colour (0).
    StyledDrawing d({kColor, kStroke});
    d.visits = 4;
    // Four visits cover the charges exactly and leave 0.
    EXPECT_TRUE(d.apply());
    EXPECT_EQ(d.visits, 0u);
    d.visits = 3;
    Result<ItemStyle> short_of_one = d.apply();
    // Three visits run short, and the counter is still drained to 0 on failure.
    EXPECT_EQ(short_of_one.error_text(), "RSe aggregate work limit exceeded");
    EXPECT_EQ(d.visits, 0u);
}

}  // namespace
}  // namespace plenwick::drawing
