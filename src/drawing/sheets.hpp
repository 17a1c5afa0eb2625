// The sheets of a drawing: the document's one sheet list names the sheet
// definitions in stored order, and each sheet is bound to the one sheet-space
// segment whose space record refers back to its definition (which gives the
// sheet's size). Never fails: a failure leaves the list unavailable with the
// failure text among its diagnostics.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.hpp"
#include "base/limits.hpp"
#include "drawing/inventory.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kMissingSheetList = "missing or ambiguous document sheet list";
inline constexpr std::string_view kInvalidSheetReference = "invalid or repeated document sheet reference";
inline constexpr std::string_view kSheetDefinitionNotDecoded = "sheet definition not decoded";
inline constexpr std::string_view kAmbiguousSheetDefinition = "ambiguous or unsupported sheet definition";
inline constexpr std::string_view kInvalidSheetName = "invalid stored sheet name";
inline constexpr std::string_view kInvalidSheetExtent = "invalid stored sheet extent";

inline constexpr std::string_view kSheetsUnverified = "physical_units_and_active_state_unverified";
inline constexpr std::string_view kMissingSheetBinding = "missing_or_ambiguous_sheet_space_binding";

enum class SheetListStatus : std::uint8_t { unavailable, stored_order_unverified_state };
enum class SheetStatus : std::uint8_t { unavailable, bound_unverified_state };
std::string_view word(SheetListStatus s);
std::string_view word(SheetStatus s);

struct DrawingSheet {
    std::string id;  // "sheet-{definition segment id}-{definition ordinal}"
    std::uint64_t index = 0;
    std::string name;
    GuidBytes definition_segment{};
    std::uint64_t definition_record = 0;
    SheetStatus status = SheetStatus::unavailable;
    std::optional<GuidBytes> space_segment;
    std::optional<std::array<double, 2>> size_in_source_units;
    std::vector<SpanEvidence> sources;
    std::vector<std::string_view> diagnostics;
};

struct DrawingSheets {
    SheetListStatus status = SheetListStatus::unavailable;
    std::vector<DrawingSheet> sheets;
    std::vector<std::string> diagnostics{std::string(kSheetsUnverified)};
};

void write_json(JsonWriter& w, const DrawingSheet& sheet);
void write_json(JsonWriter& w, const DrawingSheets& sheets);

DrawingSheets read_drawing_sheets(const DrawingInventory& inventory, const Limits& limits,
                                  const DrawingLimits& drawing_limits);

}  // namespace plenwick::drawing
