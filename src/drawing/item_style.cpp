/*
 * Builds an item's display style (visibility, width, colour, dash lengths, layer name and source
 * spans) from the attribute records a drawing record points to. Each aspect it cannot settle is
 * recorded as a StyleUnresolved word. apply_display_attributes follows the record's
 * attribute_reference to a display_attributes_candidate record. It then resolves each
 * attribute_entry to a stored record and hands it to the applier whose interpretation matches:
 * layer binding, colour, visibility or stroke override. Malformed references and fields fail the
 * whole call with a drawing error, while recognised but uninterpreted cases only add an unresolved
 * word, and every visit is charged to ctx.visits. finish_item_style then settles the dash-phase
 * word and sorts and deduplicates the list that write_json emits.
 */
#include "drawing/item_style.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/enum_words.hpp"
#include "drawing/display_fields.hpp"
#include "storage/work_budget.hpp"
#include "drawing/field_readers.hpp"

namespace plenwick::drawing {

namespace {

// Kept in alphabetical order; finish_item_style sorts by enumerator value and relies on that order
// matching this one.
constexpr EnumWords<StyleUnresolved, kStyleUnresolvedWords> kUnresolvedWords{{
    "attribute_semantics_not_decoded",
    "attribute_type_not_decoded",
    "boolean_mask_not_interpreted",
    "dash_phase_and_fit_unverified",
    "display_color_mask_not_interpreted",
    "layer_binding_mask_unverified",
    "layer_color_override_not_interpreted",
    "layer_dash_pattern_not_decoded",
    "layer_revision_binding_unverified",
    "stroke_mask_not_interpreted",
}};

constexpr std::uint32_t kContinuousLine = 28100;
// kContinuousLine marks a layer with no dashes, and a pattern code c from kFirstPattern onward
// selects kLinePatterns[c - 28101]. For example, 28103 gives {24, 3, 0.5, 3}, which is then
// multiplied by the layer's pattern width.
constexpr std::uint32_t kFirstPattern = 28101;

// Unit lengths of the fourteen stored line patterns 28101..28114, dash first.
const std::vector<double> kLinePatterns[] = {
    {12, 3},
    {12, 12},
    {24, 3, 0.5, 3},
    {24, 3, 0.5, 3, 0.5, 3},
    {24, 3, 0.5, 3, 0.5, 3, 0.5, 3},
    {0.5, 3},
    {24, 3, 6, 3},
    {24, 3, 6, 3, 6, 3},
    {12, 3, 0.5, 3, 0.5, 3},
    {12, 3, 0.5, 3},
    {12, 3, 12, 3, 0.5, 3},
    {12, 3, 12, 3, 0.5, 3, 0.5, 3},
    {12, 3, 0.5, 3, 0.5, 3, 0.5, 3},
    {12, 3, 12, 3, 0.5, 3, 0.5, 3, 0.5, 3},
};

// Propagates find_display_field's error; the pointer returned aliases the field's own value, so
// the fields must outlive its use.
template <class T>
Result<const T*> typed_field(std::span<const DrawingField> fields, std::string_view name) {
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* value, find_display_field(fields, name));
    return std::get_if<T>(value);  // null when the field holds another kind
}

// A byte field equal to `expected`; another kind counts as not equal.
Result<bool> byte_is(std::span<const DrawingField> fields, std::string_view name, std::uint8_t expected) {
    PW_ASSIGN_OR_RETURN(const std::uint8_t* b, typed_field<std::uint8_t>(fields, name));
    return b && *b == expected;
}

// Same rule as byte_is for 16-bit fields: a field stored as a byte, for example, reads as not
// equal rather than failing.
Result<bool> u16_is(std::span<const DrawingField> fields, std::string_view name, std::uint16_t expected) {
    PW_ASSIGN_OR_RETURN(const std::uint16_t* v, typed_field<std::uint16_t>(fields, name));
    return v && *v == expected;
}

// Pattern width of a settled layer: flag a 0 is the fixed single-precision
// 0.038, flag a 1 the layer's own width.
Result<std::optional<double>> pattern_width(std::span<const DrawingField> fields) {
    // Returns none when flag a is absent, of another kind, or any value other than 0 or 1; only
    // flag 1 reads layer_width, which must be exactly one number.
    PW_ASSIGN_OR_RETURN(const std::uint8_t* flag_a, typed_field<std::uint8_t>(fields, "layer_flag_a"));
    if (!flag_a) return std::optional<double>();
    if (*flag_a == 0) return std::optional<double>(static_cast<double>(0.038f));
    if (*flag_a != 1) return std::optional<double>();
    PW_ASSIGN_OR_RETURN(std::span<const double> width, display_numbers(fields, "layer_width", 1));
    return std::optional<double>(width[0]);
}

void add(ItemStyle& style, StyleUnresolved u) { style.unresolved.push_back(u); }

Status apply_layer_binding(ItemStyle& style, const DrawingRecord& binding, const StyleContext& ctx) {
    PW_ASSIGN_OR_RETURN(std::uint32_t reference, display_word(binding.fields, "layer_reference"));
    PW_ASSIGN_OR_RETURN(ResolvedDisplayObject layer,
                        resolve_display_reference(ctx.inventory, ctx.segment, reference, "AppSegmentType",
                                                  ctx.visits, ctx.cache));
    // The reference must land on a layer definition in an AppSegmentType segment; anything else is
    // an error, not an unresolved word.
    if (layer.segment->kind != "AppSegmentType" || layer.record->interpretation != "layer_definition_candidate")
        return drawing_error(kInvalidLayerReference);
    // An unverified revision still lets the style use the layer, with the doubt recorded.
    if (!layer.revision_verified) add(style, StyleUnresolved::layer_revision_binding_unverified);
    PW_ASSIGN_OR_RETURN(std::uint32_t mask, display_word(binding.fields, "layer_binding_mask"));
    if (mask != 1) add(style, StyleUnresolved::layer_binding_mask_unverified);

    const std::span<const DrawingField> fields = layer.record->fields;
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* name_value, find_display_field(fields, "layer_name"));
    const auto* name = std::get_if<std::string>(name_value);
    if (!name) return drawing_error(kInvalidLayerName);
    // Charges one unit per layer source plus one per name character before copying them into the
    // style.
    PW_TRY(charge_work(ctx.visits, layer.sources.size() + name->size()));
    style.layer = *name;
    style.sources.insert(style.sources.end(), layer.sources.begin(), layer.sources.end());

    PW_ASSIGN_OR_RETURN(std::span<const double> w, display_numbers(fields, "layer_width", 1));
    PW_ASSIGN_OR_RETURN(std::span<const float> s, style_numbers(binding.fields, "stroke_scale", 1));
    const double scale = s[0];
    // For example, a layer width of 0.5 and a stroke scale of 2 give 1.0; both factors must be
    // positive and the product finite.
    const double width = w[0] * scale;
    if (w[0] <= 0 || scale <= 0 || !std::isfinite(width)) return drawing_error(kInvalidLayerWidthScale);
    style.width = width;

    PW_ASSIGN_OR_RETURN(std::span<const float> rgba, style_numbers(fields, "layer_rgba", 4));
    // All four components equal to -2 act as a sentinel, and this clears any colour an earlier
    // entry set.
    if (std::all_of(rgba.begin(), rgba.end(), [](float v) { return v == -2.0f; })) {
        style.rgba.reset();  // the layer says "no colour of its own"
    } else {
        PW_ASSIGN_OR_RETURN(style.rgba, decode_display_color(rgba));
    }
    PW_ASSIGN_OR_RETURN(std::uint32_t color_override, display_word(binding.fields, "color_override"));
    // Any override other than all bits set is left unapplied and reported.
    if (color_override != 0xFFFFFFFFu) add(style, StyleUnresolved::layer_color_override_not_interpreted);

    PW_ASSIGN_OR_RETURN(std::uint32_t pattern, display_word(fields, "line_pattern"));
    // An empty dash vector means solid, as distinct from none, which means unknown; this returns
    // before the layer's dash fields are read.
    if (pattern == kContinuousLine) {
        style.dash = std::vector<double>();
        return Ok{};
    }
    std::optional<std::vector<double>> dash;
    // Layer dashes are decoded only when the binding's stroke scale is exactly 1; otherwise dash
    // stays none and the unresolved word is added.
    if (scale == 1.0) {
        PW_ASSIGN_OR_RETURN(dash, decode_layer_appearance(fields, layer.segment->major));
        if (dash) PW_TRY(charge_work(ctx.visits, dash->size()));
    }
    if (!dash) add(style, StyleUnresolved::layer_dash_pattern_not_decoded);
    // Overwrites whatever dash an earlier entry set, even with none.
    style.dash = std::move(dash);
    return Ok{};
}

Status apply_color(ItemStyle& style, const DrawingRecord& color, const StyleContext& ctx) {
    PW_ASSIGN_OR_RETURN(std::uint32_t mask, display_word(color.fields, "color_mask"));
    // Mask 1 is accepted in any segment, and mask 8 only in major-24 segments; any other mask
    // leaves the colour unchanged.
    if (!(mask == 1 || (mask == 8 && ctx.segment.major == 24))) {
        add(style, StyleUnresolved::display_color_mask_not_interpreted);
        return Ok{};
    }
    PW_ASSIGN_OR_RETURN(std::span<const float> parameters, style_numbers(color.fields, "color_rgba_parameters", 21));
    // The parameter list must hold exactly 21 finite floats, of which only the first four are used
    // as RGBA.
    PW_ASSIGN_OR_RETURN(style.rgba, decode_display_color(parameters.first(4)));
    return Ok{};
}

Status apply_visibility(ItemStyle& style, const DrawingRecord& flag, const StyleContext& ctx) {
    PW_ASSIGN_OR_RETURN(std::uint32_t mask, display_word(flag.fields, "attribute_mask"));
    // In major-28 DlSheetDlSegmentType segments, mask 2 hides the item only for byte 0; any other
    // value or kind is reported as unresolved rather than failing.
    if (ctx.segment.kind == "DlSheetDlSegmentType" && ctx.segment.major == 28 && mask == 2) {
        PW_ASSIGN_OR_RETURN(const std::uint8_t* value, typed_field<std::uint8_t>(flag.fields, "attribute_boolean"));
        if (value && *value == 0) style.visible = false;
        else add(style, StyleUnresolved::boolean_mask_not_interpreted);
        return Ok{};
    }
    if (mask != 4) {
        add(style, StyleUnresolved::boolean_mask_not_interpreted);
        return Ok{};
    }
    PW_ASSIGN_OR_RETURN(const std::uint8_t* value, typed_field<std::uint8_t>(flag.fields, "attribute_boolean"));
    if (!value) return drawing_error(kInvalidVisibilityAttribute);
    if (*value > 1) return drawing_error(kUnknownVisibilityValue);
    // Because visible is never set true here, once an entry hides the item, later entries cannot
    // show it again.
    if (*value == 0) style.visible = false;  // visibility is only ever switched off
    return Ok{};
}

Status apply_stroke_override(ItemStyle& style, const DrawingRecord& stroke, const StyleContext& ctx) {
    PW_ASSIGN_OR_RETURN(std::uint32_t mask, display_word(stroke.fields, "stroke_mask"));
    if (mask != 8) {
        add(style, StyleUnresolved::stroke_mask_not_interpreted);
        return Ok{};
    }
    PW_ASSIGN_OR_RETURN(std::span<const float> w, style_numbers(stroke.fields, "stroke_width", 1));
    // In major-31 segments a width of -1 is accepted only when the stroke fields match
    // decode_stroke_list's exact pattern, and the width is then left unchanged; a positive width
    // replaces any earlier width.
    if (ctx.segment.major == 31 && w[0] == -1.0f) {
        PW_ASSIGN_OR_RETURN(bool listed, decode_stroke_list(stroke.fields));
        if (!listed) return drawing_error(kInvalidStrokeOverrideWidth);
    } else if (w[0] > 0) {
        style.width = static_cast<double>(w[0]);
    } else {
        return drawing_error(kInvalidStrokeOverrideWidth);
    }
    PW_ASSIGN_OR_RETURN(const std::vector<double>* dashes, typed_field<std::vector<double>>(stroke.fields, "stroke_dashes"));
    if (!dashes) return drawing_error(kInvalidStrokeDashes);
    PW_TRY(charge_work(ctx.visits, dashes->size()));
    // Requires an even count of alternating positive and negative lengths, stored as magnitudes;
    // for example {2, -1, 0.5, -1} becomes {2, 1, 0.5, 1}.
    if (dashes->size() % 2 != 0 || check_signed_dashes(*dashes)) return drawing_error(kUnsupportedSignedDashes);
    std::vector<double> lengths(dashes->size());
    std::transform(dashes->begin(), dashes->end(), lengths.begin(), [](double v) { return std::fabs(v); });
    style.dash = std::move(lengths);
    return Ok{};
}

using AttributeApplier = Status (*)(ItemStyle&, const DrawingRecord&, const StyleContext&);

struct AttributeKind {
    std::string_view interpretation;
    AttributeApplier apply;
};

// Dispatch by exact interpretation string; the first match wins, and unmatched records are
// reported as undecoded semantics.
constexpr AttributeKind kAttributeKinds[] = {
    {"layer_binding_candidate", apply_layer_binding},
    {"display_color_candidate", apply_color},
    {"display_boolean_candidate", apply_visibility},
    {"stroke_override_candidate", apply_stroke_override},
};

Status apply_attribute_entry(ItemStyle& style, std::uint32_t entry, const StyleContext& ctx) {
    const auto& records = ctx.ownership.records;
    // Entries are 1-based ordinals, so entry 5 looks up stored record 4.
    auto found = records.find(std::uint64_t{entry} - 1);
    if (found == records.end()) {
        PW_TRY(charge_work(ctx.visits, 1));
        // An ordinal that was stored but not decoded is only reported; one that is not stored at
        // all is an error.
        if (!ctx.ownership.stored_ordinals.contains(std::uint64_t{entry} - 1))
            return drawing_error(kDanglingDisplayAttribute);
        add(style, StyleUnresolved::attribute_type_not_decoded);
        return Ok{};
    }
    const DrawingRecord& attribute = *found->second;
    // The attribute's source is kept even when its semantics turn out to be undecoded.
    style.sources.push_back(attribute.source);
    for (const AttributeKind& kind : kAttributeKinds)
        if (attribute.interpretation == kind.interpretation) return kind.apply(style, attribute, ctx);
    add(style, StyleUnresolved::attribute_semantics_not_decoded);
    return Ok{};
}

}  // namespace

std::string_view word(StyleUnresolved u) { return kUnresolvedWords.word(u); }

Result<std::span<const float>> style_numbers(std::span<const DrawingField> fields, std::string_view name,
                                             std::uint64_t count) {
    PW_ASSIGN_OR_RETURN(const std::vector<float>* values, typed_field<std::vector<float>>(fields, name));
    // The field must hold exactly count values, all finite, and the span views the field's own
    // vector.
    if (!values || values->size() != count) return drawing_error(kInvalidStyleNumbers);
    for (float v : *values)
        if (!std::isfinite(v)) return drawing_error(kInvalidStyleNumbers);
    return std::span<const float>(*values);
}

Result<std::array<double, 4>> decode_display_color(std::span<const float> values) {
    if (values.size() != 4) return drawing_error(kInvalidColor);
    std::array<double, 4> rgba{};
    for (std::size_t i = 0; i < 4; ++i) {
        const float v = values[i];
        // Each component must lie in the closed range 0 to 1; for example {1, 0.5, 0, 1} passes,
        // while 1.01 or NaN fails.
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f) return drawing_error(kInvalidColor);
        rgba[i] = v;
    }
    return rgba;
}

bool check_signed_dashes(std::span<const double> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // Returns true when invalid: even positions must be positive and odd positions negative.
        // For example, {3, -1} gives false, {3, 1} gives true, and an empty list gives false.
        if (!std::isfinite(v) || (i % 2 == 0 ? !(v > 0) : !(v < 0))) return true;
    }
    return false;
}

Result<std::optional<std::vector<double>>> decode_layer_appearance(std::span<const DrawingField> fields,
                                                                   std::uint8_t major) {
    using Dashes = std::optional<std::vector<double>>;
    // Majors 26, 28 and 29 admit only the first pattern, with flag a equal to 0 for major 26 and 1
    // for the others; major 31 admits any of the fourteen patterns, and every other major yields
    // none.
    if (major == 26 || major == 28 || major == 29) {
        PW_ASSIGN_OR_RETURN(std::uint32_t pattern, display_word(fields, "line_pattern"));
        PW_ASSIGN_OR_RETURN(bool flag_a, byte_is(fields, "layer_flag_a", major == 26 ? 0 : 1));
        if (pattern != kFirstPattern || !flag_a) return Dashes();
    } else if (major != 31) {
        return Dashes();
    }
    PW_ASSIGN_OR_RETURN(std::span<const double> scale, display_numbers(fields, "layer_scale", 1));
    PW_ASSIGN_OR_RETURN(bool flag_b, byte_is(fields, "layer_flag_b", 1));
    PW_ASSIGN_OR_RETURN(bool flag_c, byte_is(fields, "layer_flag_c", 0));
    // Scale, flag b and flag c must hold these exact values, or dashes stay undecoded rather than
    // failing.
    if (scale[0] != 1.0 || !flag_b || !flag_c) return Dashes();
    PW_ASSIGN_OR_RETURN(std::optional<double> width, pattern_width(fields));
    if (!width) return Dashes();
    PW_ASSIGN_OR_RETURN(std::uint32_t pattern, display_word(fields, "line_pattern"));
    if (pattern < kFirstPattern || pattern >= kFirstPattern + std::size(kLinePatterns)) return Dashes();
    std::vector<double> lengths = kLinePatterns[pattern - kFirstPattern];
    for (double& length : lengths) {
        // For example, major 28 with flag a 1, a layer width of 0.25 and pattern 28101 gives {3,
        // 0.75}; a non-positive or infinite product is an error.
        length *= *width;
        if (!std::isfinite(length) || !(length > 0)) return drawing_error(kInvalidLayerDashLengths);
    }
    return Dashes(std::move(lengths));
}

Result<bool> decode_stroke_list(std::span<const DrawingField> fields) {
    // Each check returns false at the first mismatch, so later fields are not read; style_numbers
    // and display_word can still fail on their fields.
    PW_ASSIGN_OR_RETURN(bool flags, u16_is(fields, "stroke_flags", 0));
    if (!flags) return false;
    PW_ASSIGN_OR_RETURN(bool mode, u16_is(fields, "stroke_mode", 1));
    if (!mode) return false;
    PW_ASSIGN_OR_RETURN(bool pattern, u16_is(fields, "stroke_pattern", 0xFFFF));
    if (!pattern) return false;
    PW_ASSIGN_OR_RETURN(bool byte, byte_is(fields, "stroke_byte", 0));
    if (!byte) return false;
    PW_ASSIGN_OR_RETURN(bool list_type, u16_is(fields, "stroke_list_type", 2));
    if (!list_type) return false;
    PW_ASSIGN_OR_RETURN(const std::vector<double>* dashes, typed_field<std::vector<double>>(fields, "stroke_dashes"));
    if (!dashes || !dashes->empty()) return false;
    PW_ASSIGN_OR_RETURN(std::span<const float> parameters, style_numbers(fields, "stroke_parameters", 3));
    // Exact float comparisons against the stored constants; a nearby value does not match.
    if (parameters[0] != -10000.0f || parameters[1] != 1.0f || parameters[2] != -0.038f) return false;
    PW_ASSIGN_OR_RETURN(std::uint32_t copy, display_word(fields, "stroke_pattern_copy"));
    if (copy != 0xFFFFFFFFu) return false;
    PW_ASSIGN_OR_RETURN(std::uint32_t kind, display_word(fields, "stroke_kind"));
    return kind == 6;
}

Status apply_display_attributes(ItemStyle& style, const DrawingRecord& record, const StyleContext& ctx) {
    const bool has_reference = std::any_of(record.fields.begin(), record.fields.end(),
                                           [](const DrawingField& f) { return f.name == "attribute_reference"; });
    // A record without the field, or with reference 0, leaves the style as it was; unlike
    // attribute entries, a non-zero reference missing from the decoded records is an error.
    if (!has_reference) return Ok{};
    PW_ASSIGN_OR_RETURN(std::uint32_t reference, display_word(record.fields, "attribute_reference"));
    if (reference == 0) return Ok{};
    auto found = ctx.ownership.records.find(std::uint64_t{reference} - 1);
    if (found == ctx.ownership.records.end()) return drawing_error(kMissingDisplayAttributes);
    const DrawingRecord& attributes = *found->second;
    if (attributes.interpretation != "display_attributes_candidate") return drawing_error(kInvalidAttributeTarget);
    style.sources.push_back(attributes.source);

    std::unordered_set<std::uint32_t> seen;
    // Every field must be an attribute_entry holding one distinct, non-zero word. Entries are
    // applied in stored order, so a later entry overwrites the width, colour or dash an earlier
    // one set.
    for (const DrawingField& field : attributes.fields) {
        PW_TRY(charge_work(ctx.visits, 1));
        const auto* words = std::get_if<std::vector<std::uint32_t>>(&field.value);
        if (!words) return drawing_error(kInvalidAttributeReference);
        if (field.name != "attribute_entry" || words->size() != 1 || words->front() == 0 ||
            !seen.insert(words->front()).second)
            return drawing_error(kInvalidAttributeEntry);
        PW_TRY(apply_attribute_entry(style, words->front(), ctx));
    }
    return Ok{};
}

void finish_item_style(ItemStyle& style) {
    auto& u = style.unresolved;
    // Removing the word first keeps repeated calls from doubling it and drops it once the dash is
    // cleared; a solid (empty) or unknown dash does not get it.
    std::erase(u, StyleUnresolved::dash_phase_and_fit_unverified);
    if (style.dash && !style.dash->empty()) u.push_back(StyleUnresolved::dash_phase_and_fit_unverified);
    std::sort(u.begin(), u.end());  // enumerators are declared in word order
    // Sorting first makes std::unique remove every duplicate, not just adjacent ones.
    u.erase(std::unique(u.begin(), u.end()), u.end());
}

void write_json(JsonWriter& w, const ItemStyle& style) {
    w.begin_object();
    w.field("visible", style.visible);
    w.field("width", style.width);
    w.key("rgba");
    // A missing colour or dash is written as null, while a solid dash is written as an empty
    // array, so readers can tell unknown from solid.
    if (style.rgba) {
        w.begin_array();
        for (double v : *style.rgba) w.value(v);
        w.end_array();
    } else {
        w.null_value();
    }
    w.key("dash");
    if (style.dash) {
        w.begin_array();
        for (double v : *style.dash) w.value(v);
        w.end_array();
    } else {
        w.null_value();
    }
    w.field("layer", style.layer);
    w.key("sources");
    w.begin_array();
    for (const SpanEvidence& s : style.sources) write_json(w, s.materialize());
    w.end_array();
    w.key("unresolved");
    w.begin_array();
    for (StyleUnresolved u : style.unresolved) w.value(u);
    w.end_array();
    w.end_object();
}

}  // namespace plenwick::drawing
