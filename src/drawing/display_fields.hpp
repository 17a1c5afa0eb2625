// How every reader above the record decoders looks at a decoded record: one
// named field at a time, read as a single word, a fixed number of finite
// numbers or a placement; and how it reads one fixed-width entry of a
// segment's reference tables with the evidence of exactly those bytes.
// Pure functions: each returns its value or one error text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/bytes.hpp"
#include "base/placement.hpp"
#include "base/result.hpp"
#include "drawing/inventory.hpp"
#include "drawing/record.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kMissingDisplayField = "missing display field";
inline constexpr std::string_view kDuplicateDisplayField = "duplicate display field";
inline constexpr std::string_view kInvalidDisplayWord = "invalid display word";
inline constexpr std::string_view kInvalidDisplayNumbers = "invalid display numbers";
inline constexpr std::string_view kMissingDisplayTransform = "missing display transform";
inline constexpr std::string_view kDisplayTransformOverflow = "display transform overflow";
inline constexpr std::string_view kUnsupportedLocalTag = "unsupported local display reference tag";
inline constexpr std::string_view kZeroTaggedReference = "zero tagged display reference";
inline constexpr std::string_view kMissingReferenceTable = "missing display reference table";
inline constexpr std::string_view kInvalidReferenceEntry = "invalid display reference table/index";
inline constexpr std::string_view kReferenceSourceOverflow = "display reference source overflow";
inline constexpr std::string_view kReferenceEscapesSpan = "display reference escapes source span";

using DisplayPoint = std::array<double, 3>;

// The only field of that name (names compare byte for byte).
Result<const DrawingFieldValue*> find_display_field(std::span<const DrawingField> fields, std::string_view name);
// A stored word is decoded as a one-element u32 list.
Result<std::uint32_t> display_word(std::span<const DrawingField> fields, std::string_view name);
// Exactly `count` finite doubles; single-precision lists are not accepted.
Result<std::span<const double>> display_numbers(std::span<const DrawingField> fields, std::string_view name,
                                                std::uint64_t count);
// The "transform_candidate" field as a tested placement.
Result<PlacementMatrix> display_transform(std::span<const DrawingField> fields);

// The first three rows of m applied to (x, y, z, w): w = 1 for positions,
// w = 0 for directions and extents.
Result<DisplayPoint> transform_display_point(const PlacementMatrix& m, const DisplayPoint& p, double w);
// Stored single-precision points in groups of `group` values (x, y, z first);
// a trailing partial group is not converted; the first failure ends it.
Result<std::vector<DisplayPoint>> transform_stored_points(const PlacementMatrix& m, std::span<const float> values,
                                                          std::size_t group);

// A tag with bit 31 set names the record of ordinal (low bits - 1) of the
// same segment.
Result<std::uint64_t> local_display_reference_index(std::uint32_t tag);

struct DisplayReferenceEntry {
    ByteView bytes;  // borrowed from the table
    SpanEvidence source;
};

// Entry `index` of the only table of kind `kind`, `width` bytes wide.
Result<DisplayReferenceEntry> read_display_reference_entry(std::span<const MetaSectionEntry> tables,
                                                           std::uint8_t kind, std::uint64_t index,
                                                           std::uint64_t width);

}  // namespace plenwick::drawing
