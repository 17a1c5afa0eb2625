// Meta streams, /RSeStorage/M{name}: a plain header naming the segment and a
// compressed body of eleven sections describing the segment's records. The
// record table (section 1) and the type table (section 4) are what the bulk
// stream reader needs; the backward sections are found from their spans
// alone, starting at the fixed 72 bytes of section 11 before the terminal id.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "base/guid.hpp"

namespace plenwick::rse {

inline constexpr std::string_view kMetaFormatMark = "RSe Meta Stream Version 8";
inline constexpr std::uint16_t kMetaVersion = 8;
inline constexpr std::uint64_t kDefaultTypeTableLimit = 256;
// Record words with this bit set have bytes in the bulk stream.
inline constexpr std::uint32_t kRecordHasBytes = 0x80000000u;
inline constexpr std::uint32_t kRecordLengthMask = 0x7FFFFFFFu;

struct MetaTypeRecord {
    GuidBytes guid{};  // the record type's class GUID as stored
    std::uint16_t word0 = 0;
    std::uint32_t dependency_count = 0;
    std::uint16_t word2 = 0;
    std::uint32_t word3 = 0;
};

struct MetaSection {
    std::uint32_t tag = 0;    // 1 to 11
    std::uint32_t count = 0;  // the section's stored count word
    std::uint64_t offset = 0; // in the inflated body, of the first copied byte
    Bytes bytes;
};

// The two budgets the Meta reader needs. A caller holding the document's
// Limits passes them as they are; the reader sees only these two.
struct MetaLimits {
    std::uint64_t max_inflated_bytes = UINT64_MAX;  // the inflated body
    std::uint64_t max_records = UINT64_MAX;         // every section count

    constexpr MetaLimits() = default;
    constexpr MetaLimits(std::uint64_t inflated, std::uint64_t records)
        : max_inflated_bytes(inflated), max_records(records) {}
    constexpr MetaLimits(const Limits& limits)  // NOLINT: the document's budgets narrowed
        : max_inflated_bytes(limits.max_inflated_bytes), max_records(limits.max_records) {}
};

struct MetaParseOptions {
    std::uint64_t type_table_limit = kDefaultTypeTableLimit;
    bool dc_section9 = false;        // section 9 holds DC entries
    bool keep_raw_sections = false;  // copy every section into raw_sections
    bool meta6 = false;              // section 6 is a Meta6 block
};

struct MetaIdentity {
    GuidBytes segment_id{};
    std::string display_name;
};

struct MetaStream {
    std::array<std::uint16_t, 8> header_words{};
    std::string display_name;
    GuidBytes segment_id{};
    std::array<std::uint32_t, 3> state_words{};
    std::array<std::string, 2> timestamps;
    std::uint8_t body_form = 0;
    std::uint64_t body_offset = 0;

    std::string_view codec;  // "zstd" or "zlib"
    std::uint64_t inflated_length = 0;

    std::array<std::uint16_t, 7> body_header_words{};
    std::vector<std::uint32_t> record_words;
    std::uint64_t record_words_offset = 0;
    std::vector<MetaTypeRecord> type_table;
    std::uint64_t type_table_offset = 0;
    GuidBytes terminal_id{};

    std::vector<MetaSection> kept_sections;  // tags 2, 10, 8, 7
    std::vector<MetaSection> raw_sections;   // tags 1-4, then 11 down to 5, when asked for
};

// The segment id and display name from the plain header; never inflates.
Result<MetaIdentity> probe_meta_header(ByteView stream);

// The compressed body after the plain header; never inflates.
Result<ByteView> meta_compressed_body(ByteView stream);

// The whole stream. `limits.max_inflated_bytes` caps the body,
// `limits.max_records` every section count; the body is charged to
// `inflation_budget`, section counts to `work`.
Result<MetaStream> parse_meta_stream(ByteView stream, const MetaLimits& limits, std::uint64_t& inflation_budget,
                                     std::uint64_t& work, const MetaParseOptions& options);

// parse_meta_stream with a fresh inflation budget of max_inflated_bytes, no
// work limit and the default options. A document reader that keeps one
// inflation budget for all its streams calls parse_meta_stream with
// MetaParseOptions{} instead, so every inflated byte is charged to it.
Result<MetaStream> parse_meta_stream_default(ByteView stream, const MetaLimits& limits);

}  // namespace plenwick::rse
