// The output side shared by both codecs: one limit fixed at the start, steps
// of at most kInflateStepBytes written straight into the output's tail, and
// every produced byte charged to the document budget before it is judged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "storage/fail.hpp"
#include "base/bytes.hpp"
#include "base/result.hpp"
#include "storage/inflate.hpp"

namespace plenwick::detail {

class InflateOutput {
public:
    InflateOutput(std::uint64_t stream_cap, std::uint64_t& budget)
        : limit_(std::min(stream_cap, budget)), budget_(budget) {}

    // Opens the next step's window. Asking for one byte more than the room
    // left is how an overrun is seen: output of exactly the limit passes.
    std::uint8_t* open_step() {
        std::uint64_t room = limit_ - bytes_.size();
        step_ = static_cast<std::size_t>(std::min<std::uint64_t>(room + 1, kInflateStepBytes));
        step_start_ = bytes_.size();
        grow_to(step_start_ + step_);
        bytes_.resize(step_start_ + step_);
        return bytes_.data() + step_start_;
    }
    std::size_t step_size() const { return step_; }

    // Closes the step after the codec wrote `produced` bytes into its window.
    Status close_step(std::size_t produced) {
        bytes_.resize(step_start_ + produced);
        budget_ -= std::min<std::uint64_t>(produced, budget_);
        if (bytes_.size() > limit_) {
            return fail(kDecompressionLimitExceeded);
        }
        return Ok{};
    }

    // A failed step leaves nothing behind; the caller decides what it costs.
    void abandon_step() { bytes_.resize(step_start_); }
    void spend_budget() { budget_ = 0; }
    void reserve(std::uint64_t hint) {
        bytes_.reserve(static_cast<std::size_t>(std::min(hint, limit_)));
    }
    Bytes take() { return std::move(bytes_); }

private:
    // Doubling, but never past limit + 1 bytes: the output's allocation stays
    // within the budget that bounds it.
    void grow_to(std::size_t needed) {
        if (needed <= bytes_.capacity()) return;
        std::uint64_t doubled = std::max<std::uint64_t>(2 * bytes_.capacity(), kInflateStepBytes);
        bytes_.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(needed, std::min(doubled, limit_ == UINT64_MAX ? limit_ : limit_ + 1))));
    }

    std::uint64_t limit_;
    std::uint64_t& budget_;
    Bytes bytes_;
    std::size_t step_ = 0;
    std::size_t step_start_ = 0;
};

Result<Bytes> inflate_zstd_frame(ByteView body, InflateOutput& out);
Result<Bytes> inflate_zlib_member(ByteView body, InflateOutput& out);

}  // namespace plenwick::detail
