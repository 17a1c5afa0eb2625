/*
 * Folds UTF-16 code units to upper case and orders entry names the MS-CFB way: by length first,
 * then by folded units. It also checks whether a name may be stored, and storable_name converts
 * from UTF-8 first.
 */
#include "cfb/name_order.hpp"

#include <algorithm>
#include <iterator>

#include "base/text.hpp"
#include "cfb/format.hpp"

namespace plenwick::cfb {

namespace {

// A run covers first..last, but only the units first, first + step, first + 2 * step and so on;
// each of those maps to unit + delta.
struct UpcaseRun {
    std::uint16_t first;
    std::uint16_t last;
    std::int32_t delta;
    std::uint16_t step;
};

constexpr UpcaseRun kUpcaseRuns[] = {
#include "cfb/upcase_table.inc"
};

constexpr std::u16string_view kForbiddenUnits = u"/\\:!";
using format::kMaxNameUnits;

}  // namespace

char16_t upcase_unit(char16_t unit) {
    if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 32) : unit;
    // Finds the first run that starts above unit. The run before it is the only candidate, so the
    // table must be sorted by first.
    auto it = std::upper_bound(std::begin(kUpcaseRuns), std::end(kUpcaseRuns), unit,
                               [](char16_t u, const UpcaseRun& r) { return u < r.first; });
    if (it == std::begin(kUpcaseRuns)) return unit;
    const UpcaseRun& run = *std::prev(it);
    if (unit > run.last || (unit - run.first) % run.step != 0) return unit;
    return static_cast<char16_t>(unit + run.delta);
}

int compare_names(std::u16string_view a, std::u16string_view b) {
    // Length decides first: "b" sorts before "AA".
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = upcase_unit(a[i]);
        char16_t y = upcase_unit(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool is_storable_name(std::u16string_view units) {
    if (units.empty() || units.size() > kMaxNameUnits) return false;
    for (char16_t u : units)
        if (u == 0 || kForbiddenUnits.find(u) != std::u16string_view::npos) return false;
    return true;
}

std::optional<std::u16string> storable_name(std::string_view utf8) {
    auto units = utf8_to_utf16(utf8);
    if (!units || !is_storable_name(*units)) return std::nullopt;
    return units;
}

}  // namespace plenwick::cfb
