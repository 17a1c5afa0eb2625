// Which compound-file streams hold property sets, and the paths of the sets
// this system writes.
#pragma once

#include <string_view>

namespace plenwick::property {

inline constexpr std::string_view kSummaryInformationPath = "/\x05SummaryInformation";
inline constexpr std::string_view kTrackingControlPath = "/\x05Qz4dgm1gRjudbpksAayal4qdGf";
inline constexpr std::string_view kTrackingPropertiesPath = "/\x05PypkizqiUjudbposAayal4qdGf";

// A stream whose name begins with the byte 0x05, or a stream named
// "CONTENTS" inside a storage whose name does. `path` uses "/" separators;
// leading "/" characters are ignored.
bool is_property_set_stream_path(std::string_view path);

}  // namespace plenwick::property
