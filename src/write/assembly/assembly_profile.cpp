/*
 * Parses profile text and accepts it only when its "schema" member is the unsigned integer 1 and
 * its "profile" member names kIamProfileName; a parse failure comes back as the parser's own
 * message.
 */
#include "write/assembly/assembly_profile.hpp"

#include "write/assembly/assembly_plan.hpp"

namespace plenwick::write {

Result<ProfileValue> load_assembly_profile_text(std::string_view text) {
    ProfileValue profile;
    try {
        profile = ProfileValue::parse(text);
    } catch (const ProfileValue::parse_error& e) {
        return Error(e.what());
    }
    const ProfileValue* schema = profile_member(profile, "schema");
    const ProfileValue* name = profile_member(profile, "profile");
    // A schema stored as anything but an unsigned integer, such as a negative or fractional
    // number, fails here just as a wrong number does.
    if (!schema || !schema->is_number_unsigned() || schema->get<std::uint64_t>() != 1 || !name ||
        !name->is_string() || name->get_ref<const std::string&>() != kIamProfileName)
        return Error(std::string(kUnsupportedIamDefaults));
    return profile;
}

Result<ProfileValue> load_assembly_profile() { return load_assembly_profile_text(kEmbeddedAssemblyProfile); }

}  // namespace plenwick::write
