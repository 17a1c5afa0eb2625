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
// The major-31 prefix: the stored bytes of GUID
// a42bc29e-11d4-01e8-6000-2db3ee29fbb0, then the form word 0x0204 (u16).
inline constexpr GuidBytes kBulkEnvelopeGuid = {0x9e, 0xc2, 0x2b, 0xa4, 0xd4, 0x11, 0xe8, 0x01,
                                                0x60, 0x00, 0x2d, 0xb3, 0xee, 0x29, 0xfb, 0xb0};
inline constexpr std::uint16_t kBulkEnvelopeCodec = 0x0204;
// The u32 after a body's last record.
inline constexpr std::uint32_t kBulkTerminalMarker = 0xFFFFFFFFu;
// The first word of a counted list inside a record (a part reference list,
// an occurrence identity's constants, a drawing's closed reference list, a
// graphics list header): 805306370.
inline constexpr std::uint32_t kCountedListMarker = 0x30000002u;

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
