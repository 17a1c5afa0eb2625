// Bulk streams, /RSeStorage/B{name}: an 18-byte prefix, then a compressed
// body holding the bytes of the segment's records in record-table order.
// Records are located, not copied: they carry offsets into the inflated body,
// which the caller keeps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/guid.hpp"
#include "storage/rse/meta_stream.hpp"

namespace plenwick::rse {

inline constexpr std::uint64_t kBulkPrefixBytes = 18;
// From this segment major on, every record carries a trailer.
inline constexpr std::uint8_t kFirstTrailerMajor = 19;
inline constexpr std::uint8_t kEnvelopeMajor = 31;

struct TrailerReference {
    std::string name;
    std::uint64_t start_offset = 0;  // of its str8
    std::uint64_t end_offset = 0;    // after its u32
    std::uint32_t value = 0;
};

struct BulkRecord {
    std::uint64_t ordinal = 0;  // index of the record word, words without bytes counted too
    GuidBytes type_guid{};
    std::uint32_t type_word = 0;
    std::uint64_t payload_start = 0;
    std::uint64_t payload_end = 0;  // also where the trailing length sits
    std::uint64_t record_end = 0;
    std::vector<TrailerReference> trailer_references;  // empty unless kept
};

struct BulkStream {
    std::vector<BulkRecord> records;
    std::uint64_t terminal_offset = 0;
    std::uint64_t end_offset = 0;
};

// Parses an inflated bulk body against its paired Meta stream. The record
// word count and every trailer's property and reference counts are charged
// to `work`.
Result<BulkStream> parse_bulk_records(ByteView body, const MetaStream& meta, std::uint8_t segment_major,
                                      std::uint64_t& work, bool keep_trailer_references);

// parse_bulk_records with no work limit, references not kept.
Result<BulkStream> parse_bulk_records_default(ByteView body, const MetaStream& meta, std::uint8_t segment_major);

// The major-31 prefix (stored GUID and form 0x0204) followed by a zstd frame.
Status check_b_stream_envelope(ByteView stream);

}  // namespace plenwick::rse
