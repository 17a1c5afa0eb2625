#include "storage/work_budget.hpp"

namespace plenwick {

Status charge_work(std::uint64_t& budget, std::uint64_t n) {
    if (budget < n) {
        budget = 0;
        return Error(std::string(kWorkLimitExceeded));
    }
    budget -= n;
    return Ok{};
}

}  // namespace plenwick
