// Stored B-spline records: the arrays of one spline gathered from a decoded
// record, their checks, and the walk over its knot spans clipped to the
// parameter range. The decoder admits a record only when these checks pass,
// and display items run them again before sampling.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "drawing/record.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kUnknownSplineFlags = "unknown spline flags";
inline constexpr std::string_view kUnsupportedSplineDegree = "unsupported stored spline degree";
inline constexpr std::string_view kUnknownSplineTolerance = "unknown spline tolerance layout";
inline constexpr std::string_view kMissingSplineField = "missing/duplicate spline field";
inline constexpr std::string_view kInvalidSplineNumbers = "invalid spline numbers";
inline constexpr std::string_view kInvalidSplineArrays = "invalid stored spline arrays";
inline constexpr std::string_view kInvalidSplineDomain = "invalid stored spline domain";
inline constexpr std::string_view kDiscontinuousSpline = "discontinuous stored spline unsupported";

// Borrowed from a decoded record's fields.
struct StoredSpline {
    std::span<const double> knots;
    std::span<const double> weights;         // empty, or one per control point
    std::span<const double> control_points;  // x, y, z per point
    std::span<const double> parameter_range;
    std::uint32_t degree = 0;
};

struct ClippedSpan {
    std::uint64_t index = 0;
    double start = 0;
    double end = 0;

    bool operator==(const ClippedSpan&) const = default;
};

struct SpanCursor {
    std::uint64_t next = 0;
    std::uint64_t stop = 0;
};

Status read_counted_f64_list(RecordDecodeContext& ctx, std::string_view name, std::uint64_t stride);
Result<std::span<const double>> find_spline_numbers(std::span<const DrawingField> fields, std::string_view name);
Result<StoredSpline> collect_stored_spline(std::uint32_t degree, std::span<const DrawingField> fields);
Status validate_stored_spline(const StoredSpline& spline);
bool knots_out_of_order(std::span<const double> knots);
// Starts at {degree, control point count}; spans of zero length or outside
// the range are skipped.
std::optional<ClippedSpan> next_clipped_span(SpanCursor& cursor, const StoredSpline& spline);

}  // namespace plenwick::drawing
