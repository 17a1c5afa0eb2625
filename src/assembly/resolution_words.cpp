#include <array>

#include "assembly/resolution.hpp"

namespace plenwick::assembly {
namespace {

constexpr std::array<std::string_view, 7> kReferenceWords = {
    "missing",           "ambiguous",           "unavailable", "identity_unverified",
    "identity_mismatch", "unsupported_document", "resolved",
};

constexpr std::array<std::string_view, 15> kResolutionWords = {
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
};

constexpr std::array<std::string_view, 2> kStructureWords = {"resolved", "partial"};

}  // namespace

std::string_view status_word(ReferenceStatus status) { return kReferenceWords[static_cast<std::size_t>(status)]; }

std::string_view status_word(InstanceResolution resolution) {
    return kResolutionWords[static_cast<std::size_t>(resolution)];
}

std::string_view status_word(StructureStatus status) { return kStructureWords[static_cast<std::size_t>(status)]; }

std::optional<InstanceResolution> instance_resolution_from_word(std::string_view word) {
    for (std::size_t i = 0; i < kResolutionWords.size(); ++i)
        if (kResolutionWords[i] == word) return static_cast<InstanceResolution>(i);
    return std::nullopt;
}

InstanceResolution instance_resolution_of(ReferenceStatus status) {
    return *instance_resolution_from_word(status_word(status));
}

}  // namespace plenwick::assembly
