// Which drawing segments are framed, and how: the supported segment majors,
// the segment types admitted at each, the bulk stream's fixed header and
// codec per major, the record classes admitted at majors 26 and 28, and the
// Meta parse options per segment type. All pure functions of their arguments.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/struct_reader.hpp"
#include "storage/rse/meta_stream.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kUnsupportedBStreamMajor = "unsupported drawing B-stream major";
inline constexpr std::string_view kUnsupportedBStreamHeader = "unsupported drawing B-stream header for major {}";
inline constexpr std::string_view kUnsupportedBStreamCodec = "unsupported drawing B-stream codec for major {}";

inline constexpr std::uint64_t kDrawingBulkHeaderBytes = 18;

bool is_supported_drawing_major(std::uint8_t major);

bool drawing_segment_type_known(std::string_view type_name, std::uint8_t major);

// The framing profile's name; empty for a major that is not supported.
std::string_view framing_profile_name(std::uint8_t major);

// The compressed body (a sub-slice of `stream` from byte 18), or one of the
// three texts above.
Result<ByteView> check_drawing_b_stream(ByteView stream, std::uint8_t major);

bool class_guid_admitted(bool admits_any_class, std::uint8_t major, const GuidBytes& class_id);

rse::MetaParseOptions classify_dl_segment_type(std::string_view type_name);

}  // namespace plenwick::drawing
