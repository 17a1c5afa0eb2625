// The property sets this system knows by FMTID, and the few stored
// properties that carry a name of this system's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace plenwick::property {

inline constexpr std::string_view kSummaryInformationFmtid = "f29f85e0-4ff9-1068-ab91-08002b27b3d9";
inline constexpr std::string_view kDesignTrackingFmtid = "32853f0f-3444-11d1-9e93-0060b03c1ca6";
inline constexpr std::string_view kTrackingControlFmtid = "d861fb30-3136-11d1-9e92-0060b03c1ca6";
inline constexpr std::uint32_t kTitlePid = 2;       // in the summary information
inline constexpr std::uint32_t kPartNumberPid = 5;   // in the design tracking properties

// "title", "subject", "author", "comments" or "part_number"; nullopt for any
// other FMTID and identifier.
std::optional<std::string_view> semantic_name(std::string_view fmtid, std::uint32_t pid);

}  // namespace plenwick::property
