// The drawing's fonts by identifier, from the one font table record of its
// directory segment. Only fonts of the one supported kind with a positive
// height are taken; the rest are counted; anything unexpected discards the
// whole directory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_writer.hpp"
#include "base/result.hpp"
#include "drawing/inventory.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kAmbiguousFontDirectory = "ambiguous font directory";
inline constexpr std::string_view kEmptyFontDirectory = "empty font directory";
inline constexpr std::string_view kUnsupportedFontProfile = "unsupported font profile";
inline constexpr std::string_view kUnsupportedFontFields = "unsupported font directory fields";
inline constexpr std::string_view kUnsupportedFontFlags = "unsupported font directory flags";
inline constexpr std::string_view kUnsupportedFontLayout = "unsupported font directory layout";
inline constexpr std::string_view kUnsupportedFontValues = "unsupported font directory values";
inline constexpr std::string_view kInvalidFontSize = "invalid font size or identifier";
inline constexpr std::string_view kDuplicateFontIdentifier = "duplicate font identifier";
inline constexpr std::string_view kInvalidFontFlags = "invalid font flags";
inline constexpr std::string_view kInvalidFontWidthFactor = "invalid font width factor";

struct DrawingFont {
    std::optional<double> width_factor;  // absent when stored as 0
    std::string family;
    SpanEvidence source;  // the entry from its identifier to its tail parameters
    double height_candidate = 0;
    std::uint32_t id = 0;
    std::uint16_t weight_candidate = 0;
    std::uint16_t flags = 0;
};

void write_json(JsonWriter& w, const DrawingFont& font);

using DrawingFonts = std::map<std::uint32_t, DrawingFont>;

struct FontDirectory {
    DrawingFonts fonts;
    std::optional<std::uint64_t> skipped;  // set when at least one entry was skipped
};

Result<FontDirectory> read_font_directory(const DrawingInventory& inventory, std::uint64_t& visits);

}  // namespace plenwick::drawing
