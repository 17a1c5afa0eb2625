// The part recipe profile: one JSON document compiled into the module that
// lists every record of a box part's eight segments with its typed-field
// recipe, the segment owners, the cross-segment endpoints and the database
// protocols. The loader checks only the envelope; the parts that use the
// records check their inner consistency.
#pragma once

#include <string_view>

#include "write/profile/record_encoding.hpp"

namespace plenwick::write {

extern const std::string_view kEmbeddedPartProfile;

inline constexpr std::string_view kPartProfileName =
    "inventor-ipt-cfb3-rse31-metric-single-base-feature-box-app-root-table-v44";
inline constexpr std::string_view kIncompleteProfile = "unknown or incomplete writer profile";

// A private, mutable copy of the embedded profile, parsed anew on each call.
Result<ProfileValue> load_part_profile();
// The same checks over any profile text.
Result<ProfileValue> load_part_profile_text(std::string_view text);

}  // namespace plenwick::write
