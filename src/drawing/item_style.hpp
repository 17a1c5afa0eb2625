// How a display object is drawn: visibility, width, colour, dash pattern and
// layer name, with the evidence of every record that contributed and the
// stored settings seen but not interpreted. A child starts from its group's
// finished style; stored display attributes refine it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.hpp"
#include "base/result.hpp"
#include "drawing/display_ownership.hpp"
#include "drawing/display_references.hpp"
#include "drawing/inventory.hpp"

namespace plenwick::drawing {

// Declared in the byte order of their words, so sorting by value sorts the
// words.
enum class StyleUnresolved : std::uint8_t {
    attribute_semantics_not_decoded,
    attribute_type_not_decoded,
    boolean_mask_not_interpreted,
    dash_phase_and_fit_unverified,
    display_color_mask_not_interpreted,
    layer_binding_mask_unverified,
    layer_color_override_not_interpreted,
    layer_dash_pattern_not_decoded,
    layer_revision_binding_unverified,
    stroke_mask_not_interpreted,
};
inline constexpr std::size_t kStyleUnresolvedWords = 10;
std::string_view word(StyleUnresolved u);

struct ItemStyle {
    bool visible = true;
    std::optional<double> width;
    std::optional<std::array<double, 4>> rgba;
    std::optional<std::vector<double>> dash;  // empty: continuous line
    std::optional<std::string> layer;
    std::vector<SpanEvidence> sources;
    std::vector<StyleUnresolved> unresolved;

    bool operator==(const ItemStyle&) const = default;
};

void write_json(JsonWriter& w, const ItemStyle& style);

inline constexpr std::string_view kMissingDisplayAttributes = "missing display attributes";
inline constexpr std::string_view kInvalidAttributeTarget = "invalid display attribute target";
inline constexpr std::string_view kInvalidAttributeReference = "invalid attribute reference";
inline constexpr std::string_view kInvalidAttributeEntry = "invalid/duplicate attribute entry";
inline constexpr std::string_view kDanglingDisplayAttribute = "dangling display attribute";
inline constexpr std::string_view kInvalidLayerReference = "invalid layer reference";
inline constexpr std::string_view kInvalidLayerName = "invalid layer name";
inline constexpr std::string_view kInvalidLayerWidthScale = "invalid layer width/scale";
inline constexpr std::string_view kInvalidColor = "invalid color";
inline constexpr std::string_view kInvalidVisibilityAttribute = "invalid visibility attribute";
inline constexpr std::string_view kUnknownVisibilityValue = "unknown visibility value";
inline constexpr std::string_view kInvalidStrokeOverrideWidth = "invalid stroke override width";
inline constexpr std::string_view kInvalidStrokeDashes = "invalid stroke dashes";
inline constexpr std::string_view kUnsupportedSignedDashes = "unsupported signed dash sequence";
inline constexpr std::string_view kInvalidLayerDashLengths = "invalid layer dash lengths";
inline constexpr std::string_view kInvalidStyleNumbers = "invalid style numbers";

// Exactly `count` finite single-precision values.
Result<std::span<const float>> style_numbers(std::span<const DrawingField> fields, std::string_view name,
                                             std::uint64_t count);
// Four values in [0, 1] (-0 passes), widened.
Result<std::array<double, 4>> decode_display_color(std::span<const float> values);
// True at the first element that is not finite, a dash (even position) not
// above 0 or a gap (odd position) not below 0.
bool check_signed_dashes(std::span<const double> values);
// A layer's dash lengths, or none where the stored form is not the settled one.
Result<std::optional<std::vector<double>>> decode_layer_appearance(std::span<const DrawingField> fields,
                                                                   std::uint8_t major);
// The one stroke list a width of -1 stands for at major 31.
Result<bool> decode_stroke_list(std::span<const DrawingField> fields);

struct StyleContext {
    const DrawingSegment& segment;  // the display segment being walked
    const DisplayOwnership& ownership;
    const DrawingInventory& inventory;
    std::uint64_t& visits;
    DisplayReferenceCache& cache;
};

// Applies the record's stored attributes to the inherited style in place.
Status apply_display_attributes(ItemStyle& style, const DrawingRecord& record, const StyleContext& ctx);
// Sorts `unresolved` without repeats and marks a non-empty dash unverified.
void finish_item_style(ItemStyle& style);

}  // namespace plenwick::drawing
