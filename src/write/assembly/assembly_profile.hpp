// The assembly recipe profile: one JSON document compiled into the module
// that describes a complete assembly of one part and one occurrence as typed
// fields (records per segment, segment tables, reference-stream fields).
// It is parsed anew for every write; the allocation expands it.
#pragma once

#include <string_view>

#include "write/profile/record_encoding.hpp"

namespace plenwick::write {

extern const std::string_view kEmbeddedAssemblyProfile;

inline constexpr std::string_view kUnsupportedIamDefaults = "unsupported IAM defaults";

// A private, mutable copy of the embedded profile.
Result<ProfileValue> load_assembly_profile();
// The same checks over any text: it parses (nothing may follow the value),
// "schema" is the integer 1 and "profile" names the fixed-parts profile.
Result<ProfileValue> load_assembly_profile_text(std::string_view text);

}  // namespace plenwick::write
