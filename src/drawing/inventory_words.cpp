// The status words and reasons of the drawing inventory, one table each.
#include <array>

#include "drawing/inventory.hpp"

namespace plenwick::drawing {

namespace {
// Indexes the table by the enumerator's underlying value, so each table below must hold exactly
// one word per enumerator, in declaration order, and callers must pass a declared enumerator.
template <class E, std::size_t N>
std::string_view lookup(const std::array<std::string_view, N>& table, E value) {
    return table[static_cast<std::size_t>(value)];
}
}  // namespace

std::string_view word(InventoryStatus s) {
    // For example, InventoryStatus::partial has value 1 and yields "partial"; reordering either
    // the enum or this table would silently swap the words.
    static constexpr std::array<std::string_view, 3> kWords = {"identity_only", "partial", "framed_subset"};
    return lookup(kWords, s);
}

std::string_view word(SegmentStatus s) {
    // Seven words for the seven SegmentStatus enumerators, kept in the same order as the enum.
    static constexpr std::array<std::string_view, 7> kWords = {
        "identity_only", "ambiguous_owner", "missing_meta", "unsupported_profile",
        "missing_bulk",  "unavailable",     "framed"};
    return lookup(kWords, s);
}

std::string_view word(MetaNamespace n) {
    // The enumerator template_ is written as "template", without the underscore the enumerator
    // needs because template is a keyword.
    static constexpr std::array<std::string_view, 3> kWords = {"document", "template", "other"};
    return lookup(kWords, n);
}

std::string_view word(MetaBinding b) {
    static constexpr std::array<std::string_view, 5> kWords = {"unavailable", "opaque_namespace", "identified",
                                                               "unbound", "unique_owner"};
    return lookup(kWords, b);
}

std::string_view word(SpanReason r) {
    static constexpr std::array<std::string_view, 7> kWords = {
        "meta_fields_not_interpreted", "drawing_payload_not_decoded", "trailer_semantics_not_decoded",
        "bulk_suffix_not_interpreted", "stream_not_framed",           "template_not_admitted",
        "database_owner_unresolved"};
    return lookup(kWords, r);
}

}  // namespace plenwick::drawing
