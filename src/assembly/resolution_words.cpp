/*
 * Maps the resolution enums to their status words and back through EnumWords tables. Each table
 * lists its words in the order of its enum's declarators, and the table sizes match the enumerator
 * counts.
 */
#include "assembly/resolution.hpp"
#include "base/enum_words.hpp"

namespace plenwick::assembly {
namespace {

constexpr EnumWords<ReferenceStatus, 7> kReferenceWords{{
    "missing", "ambiguous", "unavailable", "identity_unverified", "identity_mismatch", "unsupported_document",
    "resolved",
}};

constexpr EnumWords<InstanceResolution, 15> kResolutionWords{{
    "resolved",
    "ambiguous_occurrence",
    "unresolved_reference",
    "unresolved_identity",
    "unresolved_placement",
    "invalid_transform",
    "missing",
    "ambiguous",
    "unavailable",
    "identity_unverified",
    "identity_mismatch",
    "unsupported_document",
    "ambiguous_reference",
    "unresolved_parent_transform",
    "cycle",
}};

constexpr EnumWords<StructureStatus, 2> kStructureWords{{"resolved", "partial"}};

}  // namespace

std::string_view word(ReferenceStatus status) { return kReferenceWords.word(status); }
std::string_view word(InstanceResolution resolution) { return kResolutionWords.word(resolution); }
std::string_view word(StructureStatus status) { return kStructureWords.word(status); }

std::optional<InstanceResolution> instance_resolution_from_word(std::string_view text) {
    return kResolutionWords.parse(text);
}

// Converts through the text. Every ReferenceStatus word also appears among the InstanceResolution
// words, so the parse yields a value and the dereference holds. A new reference status word must
// also be added to kResolutionWords, or the dereference has no value.
InstanceResolution instance_resolution_of(ReferenceStatus status) {
    return *kResolutionWords.parse(kReferenceWords.word(status));
}

}  // namespace plenwick::assembly
