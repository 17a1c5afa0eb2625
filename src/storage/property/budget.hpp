// The property budget that all property-set streams of one document share.
#pragma once

#include <cstdint>

#include "base/limits.hpp"
#include "storage/property/read_error.hpp"

namespace plenwick::property {

inline constexpr std::string_view kItemBudgetExhausted = "document property item budget exhausted";

struct PropertyBudget {
    // Section property counts, dictionary entry counts, every typed value and
    // every declared element count draw on it; it only ever decreases.
    std::uint64_t items_left = 0;
    // The deepest VT_VARIANT nesting level at which a value is still read.
    std::uint64_t depth_limit = 0;

    static PropertyBudget from_limits(const Limits& limits) {
        return {limits.max_property_items, limits.max_property_depth};
    }
};

// Takes n items, or fails as limited and leaves the budget as it was, so a
// smaller later charge can still succeed.
PropertyStatus charge_property_items(PropertyBudget& budget, std::uint64_t n);

}  // namespace plenwick::property
