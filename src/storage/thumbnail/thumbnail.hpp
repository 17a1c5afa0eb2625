// The document's preview picture: property 17 of the thumbnail property set,
// a Windows clipboard value that wraps a PNG in a small fixed header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/diagnostic.hpp"
#include "base/json_writer.hpp"
#include "base/result.hpp"
#include "storage/property/property_set.hpp"

namespace plenwick::thumbnail {

inline constexpr std::string_view kThumbnailFmtid = "3d38de39-0588-4c14-bb37-18f4d5dd31c7";
inline constexpr std::uint32_t kThumbnailPid = 17;

struct Thumbnail {
    static constexpr std::string_view mime_type = "image/png";
    Bytes data;  // the PNG file
    std::uint32_t width = 0;   // wrapper and IHDR agree
    std::uint32_t height = 0;
    Evidence source;  // the PNG's bytes in the stream
    std::string fmtid;
    std::uint32_t pid = kThumbnailPid;
    static constexpr std::string_view profile = "inventor-clipboard3-prefix8-png";
    static constexpr std::string_view validation = "chunk_bounds_crc_and_dimensions";
    static constexpr std::string_view state_binding = "unresolved";

    bool operator==(const Thumbnail&) const = default;
};

// nullopt when the property is not the thumbnail property; the thumbnail, or
// the reason the thumbnail property cannot be used.
Result<std::optional<Thumbnail>> decode_thumbnail(std::string_view fmtid, const property::Property& property);

void write_json(JsonWriter& w, const Thumbnail& thumbnail);

}  // namespace plenwick::thumbnail
