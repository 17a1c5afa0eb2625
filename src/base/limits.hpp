// The two budget records of every read. Each field's default is also its hard
// limit, so a caller can only lower a budget.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace plenwick {

struct Limits {
    std::uint64_t max_file_bytes;
    std::uint64_t max_stream_bytes;
    std::uint64_t max_inflated_bytes;
    std::uint64_t max_records;
    std::uint64_t max_streams;
    std::uint64_t max_property_bytes;
    std::uint64_t max_property_items;
    std::uint64_t max_property_depth;
    std::uint64_t max_total_inflated_bytes;
    std::uint64_t max_candidates;

    static Limits hard();  // the defaults, which are also the hard limits
    bool operator==(const Limits&) const = default;
};

struct DrawingLimits {
    std::uint64_t max_field_values;
    std::uint64_t max_sheets;
    std::uint64_t max_views;
    std::uint64_t max_display_items;
    std::uint64_t max_polyline_points;
    std::uint64_t max_text_bytes;
    std::uint64_t max_reference_visits;
    std::uint64_t max_nesting_depth;
    std::uint64_t max_image_bytes;
    std::uint64_t max_image_pixels;
    std::uint64_t max_output_bytes;

    static DrawingLimits hard();
    bool operator==(const DrawingLimits&) const = default;
};

Status validate_limits(const Limits& limits);
Status validate_drawing_limits(const DrawingLimits& limits);

// Absent text gives the defaults. Decoding failures carry the "invalid limits: "
// prefix; a value above its hard limit gives validate_limits' text.
Result<Limits> parse_limits_json(std::optional<std::string_view> text);
// The same for DrawingLimits with "invalid drawing limits: "; the hard-limit
// test is left to the caller, which orders it against its other checks.
Result<DrawingLimits> parse_drawing_limits_json(std::optional<std::string_view> text);

std::string write_limits_json(const Limits& limits);
std::string write_drawing_limits_json(const DrawingLimits& limits);

}  // namespace plenwick
