// The two small mechanisms that keep a drawing read bounded: the scene
// budget (views, display items, polyline points, text bytes) and a byte sink
// with a hard cap for everything the drawing result writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.hpp"
#include "base/json_writer.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kDrawingLimitExceeded = "drawing {} limit exceeded";
inline constexpr std::string_view kOutputLimitExceeded = "drawing output byte limit exceeded";

// Counters only go down; the first failed charge sets `exhausted` for good.
struct DrawingBudget {
    const DrawingLimits* limits = nullptr;  // borrowed for one scene read
    std::uint64_t display_items_left = 0;
    std::uint64_t views_left = 0;
    std::uint64_t polyline_points_left = 0;
    std::uint64_t text_bytes_left = 0;
    bool exhausted = false;

    explicit DrawingBudget(const DrawingLimits& l)
        : limits(&l),
          display_items_left(l.max_display_items),
          views_left(l.max_views),
          polyline_points_left(l.max_polyline_points),
          text_bytes_left(l.max_text_bytes) {}
};

Status charge_display_item(DrawingBudget& budget);
Status charge_view(DrawingBudget& budget);
Status charge_text_bytes(DrawingBudget& budget, std::uint64_t n);
Status charge_polyline_points(DrawingBudget& budget, std::uint64_t n);

// A byte buffer that never holds more than `limit` bytes: a write that would
// pass the cap appends nothing and fails, instead of growing the buffer.
class BoundedOutput {
public:
    explicit BoundedOutput(std::uint64_t limit) : limit_(limit) {}

    Result<std::uint64_t> write(ByteView bytes);
    Result<std::uint64_t> write(std::string_view text) { return write(as_bytes(text)); }

    std::uint64_t limit() const { return limit_; }
    std::uint64_t size() const { return bytes_.size(); }
    ByteView view() const { return bytes_; }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    std::uint64_t limit_;
};

// An empty output capped at max_output_bytes, after the drawing limits pass
// their hard-limit test again.
Result<BoundedOutput> new_bounded_output(const DrawingLimits& limits);

// The JSON writer of the drawing result and of its interned style texts: the
// same cap and message as the bounded output, checked at every write, so no
// text longer than max_output_bytes is ever built.
Result<JsonWriter> new_bounded_json_writer(const DrawingLimits& limits);

}  // namespace plenwick::drawing
