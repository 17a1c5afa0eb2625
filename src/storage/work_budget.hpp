// The per-document work budget of the segment-database readers: abstract
// units (records, entries, items, counted elements) drawn down as decoders
// meet counts, so a hostile count cannot buy more work than the caller allows.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.hpp"

namespace plenwick {

inline constexpr std::string_view kWorkLimitExceeded = "RSe aggregate work limit exceeded";

// Takes n units from the budget. A budget that cannot cover n is spent
// (set to 0) and the charge fails; n = 0 always succeeds.
Status charge_work(std::uint64_t& budget, std::uint64_t n);

}  // namespace plenwick
