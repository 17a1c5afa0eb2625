// The check of one input part of a fixed assembly: the part must be laid out
// as the part writer lays it out (one solid body, its eight segments, its
// revision census, the database revision identity equal to the document
// identity, a body-bounds record that the part recipe reproduces byte for
// byte). What the assembly needs of an accepted part is an AuthoredPart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "write/assembly/assembly_plan.hpp"

namespace plenwick::write {

inline constexpr std::string_view kPartPathNotPortable = "IAM part path must be a portable relative .ipt path";
inline constexpr std::string_view kPartPathAmbiguous = "IAM part path contains an ambiguous or escaping component";
inline constexpr std::string_view kPartPathFolder = "IAM encoding requires same-folder IPT filenames";
inline constexpr std::string_view kPartBytesOutsideLimit = "IAM part bytes outside the supported limit";
inline constexpr std::string_view kPartIdentityProfile =
    "IAM requires an IPT with the observed schema15/major31 identity profile";
inline constexpr std::string_view kPartIdentityMissing = "IPT identity is missing";
inline constexpr std::string_view kPartIdentityNil = "IPT identity is nil";
inline constexpr std::string_view kPartOutsideProfile = "IAM input is outside the initial single-solid IPT writer profile";

// The whole check, in order: file name, same folder, identity, single-solid profile.
Result<AuthoredPart> prepare_part_input(std::string_view filename, ByteView document);

Status check_part_filename(std::string_view filename);
// Name, size and the reference-stream identity; no display name, no bounds.
Result<AuthoredPart> check_part_input(std::string_view filename, ByteView document);
Result<std::string> parse_part_identity(const std::optional<std::string>& identity);

struct SingleSolidBinding {
    std::string display_name;
    std::array<double, 6> bounds_cm{};
};
Result<SingleSolidBinding> check_single_solid_profile(ByteView document, const AuthoredPart& part);

}  // namespace plenwick::write
