/*
 * Draws units from a caller-held budget; a charge it cannot cover zeroes it, so later nonzero
 * charges fail too.
 */
#include "storage/work_budget.hpp"

#include "storage/fail.hpp"

namespace plenwick {

Status charge_work(std::uint64_t& budget, std::uint64_t n) {
    if (budget < n) {
        budget = 0;
        return fail(kWorkLimitExceeded);
    }
    budget -= n;
    return Ok{};
}

}  // namespace plenwick
