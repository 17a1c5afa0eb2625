// OLE property-set streams in the one shape the writers store: a single
// section with the code page (UTF-16LE), one caller text and the set's
// display name at property id 255.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace plenwick::write {

inline constexpr std::string_view kPropertySetClass = "b6b5dc40-96e3-11d2-b774-0060b0f159ef";

inline constexpr std::uint32_t kVtI2 = 2;
inline constexpr std::uint32_t kVtUi4 = 19;
inline constexpr std::uint32_t kVtLpwstr = 31;

// VT_LPWSTR: type 31, unit count with the terminator, the units, the
// terminator, zero padding to a multiple of 4. `text` is UTF-8.
Bytes encode_lpwstr_value(std::string_view text);
// Type 31 and the counted units, without terminator or padding.
Bytes encode_unterminated_lpwstr_value(std::string_view text);

// A one-section stream: byte order, version, system identifier, the writers'
// class identifier, the section's FMTID and offset (48), then `section`.
Result<Bytes> property_set_stream_of(std::string_view fmtid, ByteView section);

// The whole stream; fails only when `fmtid` is no GUID text or the nil GUID.
Result<Bytes> write_property_set_stream(std::string_view fmtid, std::uint32_t pid, std::string_view text,
                                        std::string_view set_name);

}  // namespace plenwick::write
