/*
 * Keeps a drawing read bounded: each charge takes from one of the budget's counters, and a charge
 * that cannot be covered fails, names the counter in the error and marks the whole budget
 * exhausted. BoundedOutput appends bytes only while they fit under its cap, and both output
 * factories validate the drawing limits before building a sink with max_output_bytes as its cap.
 */
#include "drawing/budget.hpp"

#include <fmt/format.h>

namespace plenwick::drawing {

namespace {

Error exhausted(DrawingBudget& budget, std::string_view what) {
    budget.exhausted = true;
    // The message names the counter, as in "drawing view limit exceeded".
    return Error(fmt::format(fmt::runtime(kDrawingLimitExceeded), what));
}

Status take_one(DrawingBudget& budget, std::uint64_t& left, std::string_view what) {
    // With nothing left the counter stays at 0 and the charge fails.
    if (left == 0) return exhausted(budget, what);
    --left;
    return Ok{};
}

// A charge that cannot be covered leaves the counter as it was.
Status take_many(DrawingBudget& budget, std::uint64_t& left, std::uint64_t n, std::string_view what) {
    // With 5 left, a charge of 6 fails and 5 remain.
    if (left < n) return exhausted(budget, what);
    left -= n;
    return Ok{};
}

}  // namespace

Status charge_display_item(DrawingBudget& b) { return take_one(b, b.display_items_left, "display item"); }
Status charge_view(DrawingBudget& b) { return take_one(b, b.views_left, "view"); }
Status charge_text_bytes(DrawingBudget& b, std::uint64_t n) {
    return take_many(b, b.text_bytes_left, n, "text byte");
}
Status charge_polyline_points(DrawingBudget& b, std::uint64_t n) {
    return take_many(b, b.polyline_points_left, n, "polyline point");
}

Result<std::uint64_t> BoundedOutput::write(ByteView bytes) {
    // Room is limit minus size, which this check keeps from going negative: with limit 10 and 8
    // held, 2 bytes fit and 3 fail.
    if (bytes.size() > limit_ - bytes_.size()) return Error(std::string(kOutputLimitExceeded));
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    // Reports the full count, since writes are all or nothing.
    return static_cast<std::uint64_t>(bytes.size());
}

Result<BoundedOutput> new_bounded_output(const DrawingLimits& limits) {
    PW_TRY(validate_drawing_limits(limits));
    return BoundedOutput(limits.max_output_bytes);
}

Result<JsonWriter> new_bounded_json_writer(const DrawingLimits& limits) {
    PW_TRY(validate_drawing_limits(limits));
    // The writer gets the same cap and message as the bounded output.
    return JsonWriter(limits.max_output_bytes, std::string(kOutputLimitExceeded));
}

}  // namespace plenwick::drawing
