/*
 * Parses profile text and accepts it only when its envelope checks out: schema 1, the expected
 * profile name, and four arrays of fixed length. load_part_profile applies these checks to the
 * embedded text.
 */
#include "write/profile/part_profile.hpp"

#include <array>

namespace plenwick::write {
namespace {

struct ArrayCount {
    std::string_view member;
    std::size_t count;
};

// Lengths must match exactly, so a profile with any extra or missing element is refused.
constexpr std::array<ArrayCount, 4> kArrays{{
    {"records", 789},
    {"owners", 8},
    {"endpoints", 39},
    {"protocols", 564},
}};

}  // namespace

Result<ProfileValue> load_part_profile_text(std::string_view text) {
    ProfileValue profile = ProfileValue::parse(text, nullptr, /*allow_exceptions=*/false);
    if (profile.is_discarded()) return Error("profile JSON does not parse");
    const ProfileValue* schema = profile_member(profile, "schema");
    // Only the unsigned integer 1 passes; 1.0 parses as a float and is refused.
    if (!schema || !schema->is_number_unsigned() || schema->get<std::uint64_t>() != 1)
        return Error(std::string(kIncompleteProfile));
    PW_ASSIGN_OR_RETURN(std::string_view name, profile_text(profile, "profile"));
    if (name != kPartProfileName) return Error(std::string(kIncompleteProfile));
    for (const ArrayCount& a : kArrays) {
        PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* elements, profile_array(profile, a.member));
        if (elements->size() != a.count) return Error(std::string(kIncompleteProfile));
    }
    return profile;
}

Result<ProfileValue> load_part_profile() { return load_part_profile_text(kEmbeddedPartProfile); }

}  // namespace plenwick::write
