/*
 * Each budget record is described by one table of name, hard limit and member pointer, and a small
 * set of generic routines walks that table to build defaults, check values against the hard
 * limits, decode JSON text and write JSON back. Because all four routines walk the same table,
 * they share its order, its names and its limits. Limits are both decoded and checked here.
 * Drawing limits are only decoded, and their check is called separately by the caller.
 */
#include "base/limits.hpp"

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"

namespace plenwick {

namespace {

// One row of a table: the JSON key, the hard limit (which is also the default), and a pointer to
// the member, so one routine can read or set any field of `Record`.
template <class Record>
struct Field {
    std::string_view name;
    std::uint64_t hard_limit;
    std::uint64_t Record::*member;
};

// One table per record: declaration order, JSON order and test order.
constexpr std::array<Field<Limits>, 10> kLimitFields{{
    {"max_file_bytes", 134217728, &Limits::max_file_bytes},
    {"max_stream_bytes", 67108864, &Limits::max_stream_bytes},
    {"max_inflated_bytes", 67108864, &Limits::max_inflated_bytes},
    {"max_records", 500000, &Limits::max_records},
    {"max_streams", 65536, &Limits::max_streams},
    {"max_property_bytes", 16777216, &Limits::max_property_bytes},
    {"max_property_items", 100000, &Limits::max_property_items},
    {"max_property_depth", 16, &Limits::max_property_depth},
    {"max_total_inflated_bytes", 134217728, &Limits::max_total_inflated_bytes},
    {"max_candidates", 256, &Limits::max_candidates},
}};

constexpr std::array<Field<DrawingLimits>, 11> kDrawingLimitFields{{
    {"max_field_values", 1000000, &DrawingLimits::max_field_values},
    {"max_sheets", 256, &DrawingLimits::max_sheets},
    {"max_views", 4096, &DrawingLimits::max_views},
    {"max_display_items", 100000, &DrawingLimits::max_display_items},
    {"max_polyline_points", 1000000, &DrawingLimits::max_polyline_points},
    {"max_text_bytes", 16777216, &DrawingLimits::max_text_bytes},
    {"max_reference_visits", 3000000, &DrawingLimits::max_reference_visits},
    {"max_nesting_depth", 128, &DrawingLimits::max_nesting_depth},
    {"max_image_bytes", 16777216, &DrawingLimits::max_image_bytes},
    {"max_image_pixels", 16777216, &DrawingLimits::max_image_pixels},
    {"max_output_bytes", 100663296, &DrawingLimits::max_output_bytes},
}};

// Starts from a value-initialised record and sets every field in the table to its hard limit.
template <class Record, std::size_t N>
Record defaults_of(const std::array<Field<Record>, N>& table) {
    Record r{};
    for (const auto& f : table) r.*f.member = f.hard_limit;
    return r;
}

// Fields are tested in table order and the first one above its limit is reported. A value equal to
// the limit passes. For example, max_sheets 300 gives "drawing max_sheets exceeds hard limit 256".
template <class Record, std::size_t N>
Status validate(const Record& r, const std::array<Field<Record>, N>& table, std::string_view prefix) {
    for (const auto& f : table) {
        if (r.*f.member > f.hard_limit)
            return Error(fmt::format("{}{} exceeds hard limit {}", prefix, f.name, f.hard_limit));
    }
    return Ok{};
}

// Absent text returns the defaults without decoding anything. Otherwise the names and default
// values are laid out in parallel arrays for decode_u64_record. The values are copied back into
// the record only if decoding succeeds, and a failure gets `error_prefix` put in front of its
// text.
template <class Record, std::size_t N>
Result<Record> decode(std::optional<std::string_view> text, const std::array<Field<Record>, N>& table,
                      std::string_view struct_name, std::string_view error_prefix) {
    Record r = defaults_of<Record>(table);
    if (!text) return r;
    std::array<std::string_view, N> names;
    std::array<std::uint64_t, N> values;
    for (std::size_t i = 0; i < N; ++i) {
        names[i] = table[i].name;
        values[i] = r.*table[i].member;
    }
    auto status = decode_u64_record(*text, struct_name, names, values);
    if (!status) return Error(std::string(error_prefix) + status.error_text());
    for (std::size_t i = 0; i < N; ++i) r.*table[i].member = values[i];
    return r;
}

// Keys are written in table order. A writer with no limit and no shared strings is used, so text()
// is valid here.
template <class Record, std::size_t N>
std::string write(const Record& r, const std::array<Field<Record>, N>& table) {
    JsonWriter w;
    w.begin_object();
    for (const auto& f : table) w.field(f.name, r.*f.member);
    w.end_object();
    return w.text();
}

}  // namespace

Limits Limits::hard() { return defaults_of<Limits>(kLimitFields); }
DrawingLimits DrawingLimits::hard() { return defaults_of<DrawingLimits>(kDrawingLimitFields); }

Status validate_limits(const Limits& limits) { return validate(limits, kLimitFields, ""); }
Status validate_drawing_limits(const DrawingLimits& limits) {
    return validate(limits, kDrawingLimitFields, "drawing ");
}

// Decoding errors carry the "invalid limits: " prefix. A value above its limit instead gives
// validate's unprefixed text, for example "max_records exceeds hard limit 500000".
Result<Limits> parse_limits_json(std::optional<std::string_view> text) {
    PW_ASSIGN_OR_RETURN(Limits limits, decode<Limits>(text, kLimitFields, "Limits", "invalid limits: "));
    PW_TRY(validate_limits(limits));
    return limits;
}

// Gives no hard-limit test, so a value above its limit is returned as it stands.
Result<DrawingLimits> parse_drawing_limits_json(std::optional<std::string_view> text) {
    return decode<DrawingLimits>(text, kDrawingLimitFields, "DrawingLimits", "invalid drawing limits: ");
}

std::string write_limits_json(const Limits& limits) { return write(limits, kLimitFields); }
std::string write_drawing_limits_json(const DrawingLimits& limits) {
    return write(limits, kDrawingLimitFields);
}

}  // namespace plenwick
