// Builders of segment-database streams laid out field by field, as stored:
// registries, Meta streams (plain header, eleven-section body), Meta6
// blocks, bulk bodies with and without record trailers, the major-31
// envelope, and zlib or zstd bodies. Reader tests build their inputs here
// and mutate single fields of the result.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/guid.hpp"
#include "storage/rse/meta_stream.hpp"

namespace plenwick::testkit::rse {

enum class Codec { zlib, zstd };

// zlib at level 6 or one zstd frame at level 3.
Bytes compress(ByteView raw, Codec codec);

// ---- segment registry -------------------------------------------------------

struct RegistryItemLayout {
    GuidBytes guid_1{};
    std::uint64_t item_word = 0;
    std::uint8_t item_byte = 0;
    GuidBytes guid_2{};
    std::uint32_t item_u32 = 0;
    std::uint32_t count = 1;  // the last item's count is the node count + 1; 0 also means no nodes
};

struct RegistryEntryLayout {
    std::string name = "PmBRepSegment";
    GuidBytes segment_id{};
    GuidBytes second_id{};
    std::uint32_t entry_word_1 = 0;
    std::array<std::uint32_t, 6> registry_state{};
    std::string type_name = "PmBrepSegmentType";
    std::array<std::uint32_t, 2> type_words{};
    std::uint8_t major = 31;  // byte 2 of the version group
    std::uint32_t entry_word_2 = 0;
    std::vector<RegistryItemLayout> items;
};

// The 8-byte version group that stores `major` the way the writers do
// (bytes 00 00 1F 40 00 00 8C 3C for major 31).
std::array<std::uint8_t, 8> version_group(std::uint8_t major);

Bytes registry_entry(const RegistryEntryLayout& e);
Bytes registry_stream(const std::vector<RegistryEntryLayout>& entries, std::uint32_t tail_word = 0,
                      const std::vector<GuidBytes>& classes = {}, const std::vector<GuidBytes>& contexts = {});

// ---- Meta streams -----------------------------------------------------------

struct TypeRecordLayout {
    GuidBytes guid{};
    std::uint16_t word0 = 0;
    std::uint32_t dependency_count = 0;
    std::uint16_t word2 = 0;
    std::uint32_t word3 = 0;
};

// One section after the type table: its count word and payload.
struct RawSection {
    std::uint32_t count = 0;
    Bytes payload;
};

struct MetaBodyLayout {
    std::array<std::uint16_t, 7> body_header_words{};
    std::vector<std::uint32_t> record_words;
    std::uint32_t section2_count = 0;  // elements filled with a byte pattern
    std::uint32_t section3_count = 0;
    std::vector<TypeRecordLayout> type_table;
    // Sections 5 to 10 (index 0 is tag 5). Fixed-size sections 8, 9 and 10
    // need count × size payload bytes to read back.
    std::array<RawSection, 6> middle{};
    // When set, section 6 is this Meta6 block in place of count and payload.
    std::optional<Bytes> meta6_block;
    std::array<std::uint32_t, 18> section11{};
    GuidBytes terminal_id{};
};

Bytes meta_body(const MetaBodyLayout& layout);

struct MetaHeaderLayout {
    std::string mark = std::string(plenwick::rse::kMetaFormatMark);
    std::uint16_t version = plenwick::rse::kMetaVersion;
    std::array<std::uint16_t, 8> header_words{};
    std::string display_name = "PmBRepSegment";  // ASCII, written as UTF-16LE
    GuidBytes segment_id{};
    std::array<std::uint32_t, 3> state_words{};
    std::array<std::string, 2> timestamps{};
    std::uint8_t body_form = 2;
};

// The plain header alone; a Meta stream is this followed by the compressed body.
Bytes meta_header(const MetaHeaderLayout& layout);
Bytes meta_stream(const MetaHeaderLayout& header, const MetaBodyLayout& body, Codec codec);

// ---- Meta6 blocks -----------------------------------------------------------

struct Meta6Page {
    std::uint8_t kind = 1;  // 1 bitmap, 2 range
    std::uint32_t base = 0;
    std::uint32_t first_mask = 0;   // bitmap pages
    std::uint32_t second_mask = 0;  // bitmap pages
    Bytes stored;                   // bitmap pages: one byte per set bit of second_mask
    std::uint32_t end = 0;          // range pages
};

struct Meta6Layout {
    std::vector<Meta6Page> pages;
    std::uint32_t allocator = 0;
    std::vector<std::pair<GuidBytes, std::uint32_t>> contexts;
    std::uint16_t terminal_count = 0;
};

Bytes meta6_block(const Meta6Layout& layout);

// ---- bulk streams -----------------------------------------------------------

struct TrailerProperty {
    std::string name;
    std::uint32_t type = 3;
    Bytes value;  // written as given (type 14: u16, count, bytes)
};

struct TrailerReferenceLayout {
    std::string name;
    std::uint32_t value = 0;
};

struct TrailerLayout {
    std::uint8_t flag = 1;
    std::optional<std::uint32_t> property_count;  // default: properties.size()
    std::vector<TrailerProperty> properties;
    std::uint16_t marker0 = 6;
    std::uint16_t marker1 = 0x3000;
    std::vector<TrailerReferenceLayout> references;
};

struct BulkRecordLayout {
    std::uint32_t type_word = 0;
    Bytes payload;
    std::optional<std::uint32_t> trailing_length;  // default: payload length
    TrailerLayout trailer;                           // written for majors 19 and above
};

// Record words (bit 31 and payload length) for these records.
std::vector<std::uint32_t> record_words_for(const std::vector<BulkRecordLayout>& records);
// `after_terminal` follows the terminal marker (major-31 writers put an index
// list and a pair list there).
Bytes bulk_body(const std::vector<BulkRecordLayout>& records, std::uint8_t major, ByteView after_terminal = {});
// The major-31 prefix: the envelope GUID and form word.
Bytes major31_prefix();
Bytes bulk_stream(ByteView prefix, const std::vector<BulkRecordLayout>& records, std::uint8_t major, Codec codec,
                  ByteView after_terminal = {});

// ---- whole segments ---------------------------------------------------------

struct SegmentLayout {
    std::string name = "PmBRepSegment";
    std::string type_name = "PmBrepSegmentType";
    GuidBytes segment_id{};
    std::uint8_t major = 31;
    Codec codec = Codec::zstd;
    std::optional<Codec> meta_codec;  // the Meta body's, when it differs from `codec`
    std::vector<TypeRecordLayout> type_table;
    std::vector<BulkRecordLayout> records;
    Bytes after_terminal;  // bulk body bytes after the terminal marker
    // Meta sections 5 to 10 as in MetaBodyLayout (for major 31 section 6 is
    // the Meta6 block all the same).
    std::array<RawSection, 6> middle{};
};

// The registry entry, Meta stream and bulk stream of one consistent segment
// (for major 31 the envelope prefix and an empty Meta6 block in section 6;
// otherwise 18 zero prefix bytes).
struct SegmentStreams {
    RegistryEntryLayout entry;
    std::string meta_path;
    Bytes meta;
    std::string bulk_path;
    Bytes bulk;
};
SegmentStreams segment_streams(const SegmentLayout& layout);

// Stream path -> bytes of a segment database: the registry and both streams
// of every segment.
std::map<std::string, Bytes> segment_database(const std::vector<SegmentLayout>& segments);

// A GUID whose bytes are seed, seed + 1, ... (mod 256).
GuidBytes guid_from_seed(std::uint8_t seed);

}  // namespace plenwick::testkit::rse
