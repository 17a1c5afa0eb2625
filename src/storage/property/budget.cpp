/*
 * Charges the document's shared property-item budget.
 */
#include "storage/property/budget.hpp"

namespace plenwick::property {

PropertyStatus charge_property_items(PropertyBudget& budget, std::uint64_t n) {
    // The comparison comes first so the unsigned subtraction never wraps.
    if (budget.items_left < n) return limited(kItemBudgetExhausted);
    budget.items_left -= n;
    return Ok{};
}

}  // namespace plenwick::property
