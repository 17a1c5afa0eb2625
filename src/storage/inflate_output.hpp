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
    // A size guess, plus room for the step that finds the end of the data,
    // so that a right guess never copies the output.
    void reserve(std::uint64_t hint) {
        const std::uint64_t with_step = hint > UINT64_MAX - kInflateStepBytes ? UINT64_MAX : hint + kInflateStepBytes;
        const std::uint64_t cap = limit_ == UINT64_MAX ? limit_ : limit_ + 1;
        bytes_.reserve(static_cast<std::size_t>(std::min(with_step, cap)));
    }
    Bytes take() { return std::move(bytes_); }

private:
    // Small outputs double, reusing memory the allocator already holds. Once
    // the output passes kDirectReserveBytes it is reserved up to its limit in
    // one step: a reservation's pages become resident only as output is
    // written, so this costs address space, not memory, and the large output
    // is never copied again, where repeated doubling would leave up to twice
    // the output in freed blocks that the allocator keeps.
    void grow_to(std::size_t needed) {
        if (needed <= bytes_.capacity()) return;
        const std::uint64_t doubled = std::max<std::uint64_t>(2 * bytes_.capacity(), kInflateStepBytes);
        std::uint64_t target = doubled;
        if (doubled > kDirectReserveBytes && limit_ != UINT64_MAX) target = limit_ + 1;
        else if (limit_ != UINT64_MAX) target = std::min(doubled, limit_ + 1);
        bytes_.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(needed, target)));
    }

    static constexpr std::uint64_t kDirectReserveBytes = 4 << 20;

    std::uint64_t limit_;
    std::uint64_t& budget_;
    Bytes bytes_;
    std::size_t step_ = 0;
    std::size_t step_start_ = 0;
};

Result<Bytes> inflate_zstd_frame(ByteView body, InflateOutput& out);
Result<Bytes> inflate_zlib_member(ByteView body, InflateOutput& out);

}  // namespace plenwick::detail
