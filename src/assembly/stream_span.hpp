// Byte ranges that records keep in place of whole Evidence values: the
// source identifier and stream path are held once by the document or the
// segment that owns the records and joined in when the JSON is written, so a
// document of many records carries no per-record copies of long texts.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/diagnostic.hpp"
#include "base/json_writer.hpp"

namespace plenwick::assembly {

inline constexpr std::string_view kUfrxStreamPath = "/UFRxDoc";
inline constexpr std::string_view kCfbStreamDomain = "cfb_stream";
inline constexpr std::string_view kInflatedStreamDomain = "inflated_stream";

struct StreamSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // one past the last byte
    bool operator==(const StreamSpan&) const = default;
};

// Where the bytes of a span live: source identifier, stream and byte domain.
struct SpanOrigin {
    std::string_view source_id;
    std::string_view stream;
    std::string_view byte_domain = kCfbStreamDomain;

    Evidence evidence(StreamSpan span) const;
    void write(JsonWriter& w, StreamSpan span) const;  // as an Evidence object
};

}  // namespace plenwick::assembly
