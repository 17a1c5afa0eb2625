/*
 * Holds the save versions the reader accepts, as one fixed list per family.
 */
#include "solid/sab/sab_format.hpp"

#include <algorithm>

namespace plenwick::sab {

namespace {
constexpr std::array<std::int64_t, 1> kAcisVersions{21800};
constexpr std::array<std::int64_t, 6> kAsmVersions{22000, 22300, 22600, 22700, 22900, 23200};
}  // namespace

bool is_accepted_save_version(SabFamily family, std::int64_t version) {
    // Membership is exact, so 22100, which lies between two listed versions, is refused.
    if (family == SabFamily::Acis) return std::ranges::find(kAcisVersions, version) != kAcisVersions.end();
    return std::ranges::find(kAsmVersions, version) != kAsmVersions.end();
}

}  // namespace plenwick::sab
