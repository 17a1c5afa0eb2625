/*
 * Serializes segment-database fixtures field by field with ByteBuilder: registry streams, Meta
 * streams (a plain header followed by a compressed body of sections), Meta6 blocks, and bulk
 * streams (a prefix followed by a compressed record body). segment_streams ties these together for
 * one segment, deriving the Meta record words from the bulk records so both streams agree.
 * segment_database gathers every segment's two streams and one registry stream into a map keyed by
 * stream path. Compression is real zlib or zstd, so readers run their actual inflaters on the
 * results.
 */
#include "support/rse_builder.hpp"

#include <stdexcept>

#include <zlib.h>
#include <zstd.h>

#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/storage_name.hpp"
#include "support/testkit.hpp"

namespace plenwick::testkit::rse {

namespace {

// A u32 character count, then each byte as one u16 code unit; the cast through uint8_t
// zero-extends bytes above 0x7F.
void str16(ByteBuilder& b, std::string_view ascii) {
    b.u32(static_cast<std::uint32_t>(ascii.size()));
    for (char c : ascii) b.u16(static_cast<std::uint8_t>(c));
}

void str8(ByteBuilder& b, std::string_view text) { b.str8(text); }

void guid(ByteBuilder& b, const GuidBytes& g) { b.guid(g); }

// Elements whose bytes follow a simple pattern, so copies can be compared.
void pattern(ByteBuilder& b, std::size_t n, std::uint8_t seed) {
    // Bytes wrap modulo 256: seed 0x20 with n 300 runs 0x20 up to 0xFF, then continues from 0x00.
    for (std::size_t i = 0; i < n; ++i) b.u8(static_cast<std::uint8_t>(seed + i));
}

// Count word, payload, then a trailing word of payload size + 4, e.g. 44 for a 40-byte payload.
void section(ByteBuilder& b, std::uint32_t count, ByteView payload) {
    b.u32(count);
    b.raw(payload);
    b.u32(static_cast<std::uint32_t>(payload.size() + 4));
}

Bytes zlib_compress(ByteView raw) {
    // compressBound gives the worst-case size; compress2 overwrites `size` with the bytes written,
    // and the buffer is trimmed to it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
        throw std::runtime_error("zlib compress failed");
    }
    out.resize(size);
    return out;
}

Bytes zstd_compress(ByteView raw) {
    Bytes out(ZSTD_compressBound(raw.size()));
    std::size_t n = ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 3);
    if (ZSTD_isError(n)) throw std::runtime_error("zstd compress failed");
    out.resize(n);
    return out;
}

// Flag 0 writes only the flag byte; a count with bit 31 set stops right after the count word.
// property_count may differ from properties.size() to build mismatched trailers, and the 8 zero
// bytes before references are written only when there is at least one reference.
void trailer(ByteBuilder& b, const TrailerLayout& t) {
    b.u8(t.flag);
    if (t.flag == 0) return;
    std::uint32_t count = t.property_count.value_or(static_cast<std::uint32_t>(t.properties.size()));
    b.u32(count);
    if (count & 0x80000000u) return;
    for (const auto& p : t.properties) {
        str8(b, p.name);
        b.u32(p.type);
        b.raw(p.value);
    }
    b.u16(t.marker0).u16(t.marker1);
    b.u32(static_cast<std::uint32_t>(t.references.size()));
    if (t.references.empty()) return;
    b.zeros(8);
    for (const auto& r : t.references) {
        str8(b, r.name);
        b.u32(r.value);
    }
}

}  // namespace

Bytes compress(ByteView raw, Codec codec) {
    return codec == Codec::zlib ? zlib_compress(raw) : zstd_compress(raw);
}

GuidBytes guid_from_seed(std::uint8_t seed) {
    GuidBytes g{};
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<std::uint8_t>(seed + i);
    return g;
}

// ---- registry ---------------------------------------------------------------

std::array<std::uint8_t, 8> version_group(std::uint8_t major) {
    // Only byte 2 varies with `major`; the other bytes are fixed.
    return {0x00, 0x00, major, 0x40, 0x00, 0x00, 0x8C, 0x3C};
}

// The item count is written before registry_state although the items themselves follow the version
// group and entry_word_2.
Bytes registry_entry(const RegistryEntryLayout& e) {
    ByteBuilder b;
    str16(b, e.name);
    guid(b, e.segment_id);
    guid(b, e.second_id);
    b.u32(e.entry_word_1);
    b.u32(static_cast<std::uint32_t>(e.items.size()));
    for (auto w : e.registry_state) b.u32(w);
    str16(b, e.type_name);
    for (auto w : e.type_words) b.u32(w);
    auto group = version_group(e.major);
    b.raw(ByteView(group.data(), group.size()));
    b.u32(e.entry_word_2);
    for (const auto& item : e.items) {
        guid(b, item.guid_1);
        b.u64(item.item_word);
        b.u8(item.item_byte);
        guid(b, item.guid_2);
        b.u32(item.item_u32);
        b.u32(item.count);
    }
    // The last item's count is node count + 1, so count − 1 node records follow, each a u32 and
    // u16 of its index and a GUID seeded from 0x40 + index; count 3 writes nodes 0 and 1, while
    // count 0 or 1 writes none.
    if (!e.items.empty() && e.items.back().count > 0) {
        for (std::uint32_t i = 0; i + 1 < e.items.back().count; ++i) {
            b.u32(i);
            b.u16(static_cast<std::uint16_t>(i));
            guid(b, guid_from_seed(static_cast<std::uint8_t>(0x40 + i)));
        }
    }
    return b.take();
}

// Entry count and entries, the tail word, then the class and context GUID lists, each after its
// own count.
Bytes registry_stream(const std::vector<RegistryEntryLayout>& entries, std::uint32_t tail_word,
                      const std::vector<GuidBytes>& classes, const std::vector<GuidBytes>& contexts) {
    ByteBuilder b;
    b.u32(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) b.raw(registry_entry(e));
    b.u32(tail_word);
    b.u32(static_cast<std::uint32_t>(classes.size()));
    for (const auto& g : classes) guid(b, g);
    b.u32(static_cast<std::uint32_t>(contexts.size()));
    for (const auto& g : contexts) guid(b, g);
    return b.take();
}

// ---- Meta streams -------------------------------------------------------------

Bytes meta_body(const MetaBodyLayout& layout) {
    // Sections go in tag order: 1 the record words (count is the number of words), 2 and 3 byte
    // patterns of 10 and 28 bytes per element, 4 the type table, 5 to 10 from `middle`, then
    // section 11 as a count and its words, and finally the terminal id.
    ByteBuilder b;
    for (auto w : layout.body_header_words) b.u16(w);
    ByteBuilder words;
    for (auto w : layout.record_words) words.u32(w);
    section(b, static_cast<std::uint32_t>(layout.record_words.size()), words.bytes());
    ByteBuilder s2;
    pattern(s2, std::size_t{layout.section2_count} * 10, 0x20);
    section(b, layout.section2_count, s2.bytes());
    ByteBuilder s3;
    pattern(s3, std::size_t{layout.section3_count} * 28, 0x30);
    section(b, layout.section3_count, s3.bytes());
    ByteBuilder types;
    for (const auto& t : layout.type_table) {
        guid(types, t.guid);
        types.u16(t.word0).u32(t.dependency_count).u16(t.word2).u32(t.word3);
    }
    section(b, static_cast<std::uint32_t>(layout.type_table.size()), types.bytes());
    for (std::size_t i = 0; i < layout.middle.size(); ++i) {
        // Index 1 is section 6; a Meta6 block is written raw and followed by its own size, with no
        // count word and no +4 on the trailing word.
        if (i == 1 && layout.meta6_block) {
            b.raw(*layout.meta6_block);
            b.u32(static_cast<std::uint32_t>(layout.meta6_block->size()));
            continue;
        }
        section(b, layout.middle[i].count, layout.middle[i].payload);
    }
    // The count word is always 18, the array's size.
    b.u32(static_cast<std::uint32_t>(layout.section11.size()));
    for (auto w : layout.section11) b.u32(w);
    guid(b, layout.terminal_id);
    return b.take();
}

// Fields in stored order, ending with the body_form byte; nothing here is compressed.
Bytes meta_header(const MetaHeaderLayout& layout) {
    ByteBuilder b;
    str8(b, layout.mark);
    b.u16(layout.version);
    for (auto w : layout.header_words) b.u16(w);
    str16(b, layout.display_name);
    guid(b, layout.segment_id);
    for (auto w : layout.state_words) b.u32(w);
    for (const auto& t : layout.timestamps) str8(b, t);
    b.u8(layout.body_form);
    return b.take();
}

// Only the body is compressed; the plain header bytes precede it.
Bytes meta_stream(const MetaHeaderLayout& header, const MetaBodyLayout& body, Codec codec) {
    Bytes out = meta_header(header);
    Bytes packed = compress(meta_body(body), codec);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// ---- Meta6 blocks -------------------------------------------------------------

Bytes meta6_block(const Meta6Layout& layout) {
    ByteBuilder b;
    for (const auto& p : layout.pages) {
        // Each page writes its kind, a zero u16 and its base; bitmap pages add both masks and the
        // stored bytes, range pages a zero u16 and the end, and any other kind writes only the
        // common part.
        b.u8(p.kind).u16(0).u32(p.base);
        if (p.kind == 1) {
            b.u32(p.first_mask).u32(p.second_mask).raw(p.stored);
        } else if (p.kind == 2) {
            b.u16(0).u32(p.end);
        }
    }
    // A kind-0 byte with a zero u16 follows the last page.
    b.u8(0).u16(0);
    b.u32(layout.allocator);
    b.u16(static_cast<std::uint16_t>(layout.contexts.size()));
    for (const auto& [g, index] : layout.contexts) {
        guid(b, g);
        b.u32(index);
    }
    b.u16(layout.terminal_count);
    // terminal_count entries of six zero bytes each.
    b.zeros(std::size_t{layout.terminal_count} * 6);
    return b.take();
}

// ---- bulk streams -------------------------------------------------------------

std::vector<std::uint32_t> record_words_for(const std::vector<BulkRecordLayout>& records) {
    std::vector<std::uint32_t> words;
    // Bit 31 plus the payload length, e.g. a 12-byte payload gives 0x8000000C; these become Meta
    // section 1, matching the bulk body.
    for (const auto& r : records) words.push_back(0x80000000u | static_cast<std::uint32_t>(r.payload.size()));
    return words;
}

Bytes bulk_body(const std::vector<BulkRecordLayout>& records, std::uint8_t major, ByteView after_terminal) {
    ByteBuilder b;
    for (const auto& r : records) {
        b.u32(r.type_word);
        b.raw(r.payload);
        // trailing_length can override the payload length to build mismatched records; trailers
        // are written only for majors 19 and above.
        b.u32(r.trailing_length.value_or(static_cast<std::uint32_t>(r.payload.size())));
        if (major >= 19) trailer(b, r.trailer);
    }
    // Only `after_terminal` follows the terminal marker.
    b.u32(plenwick::rse::kBulkTerminalMarker);
    b.raw(after_terminal);
    return b.take();
}

// Envelope GUID then codec word, written uncompressed before the bulk body.
Bytes major31_prefix() {
    ByteBuilder b;
    b.guid(plenwick::rse::kBulkEnvelopeGuid).u16(plenwick::rse::kBulkEnvelopeCodec);
    return b.take();
}

Bytes bulk_stream(ByteView prefix, const std::vector<BulkRecordLayout>& records, std::uint8_t major, Codec codec,
                  ByteView after_terminal) {
    Bytes out(prefix.begin(), prefix.end());
    Bytes packed = compress(bulk_body(records, major, after_terminal), codec);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// ---- whole segments -----------------------------------------------------------

SegmentStreams segment_streams(const SegmentLayout& layout) {
    // The registry entry gets no items, so it writes no node records.
    SegmentStreams s;
    s.entry.name = layout.name;
    s.entry.type_name = layout.type_name;
    s.entry.segment_id = layout.segment_id;
    s.entry.major = layout.major;
    MetaHeaderLayout header;
    header.display_name = layout.name;
    header.segment_id = layout.segment_id;
    header.timestamps = {"2026-01-01T00:00:00", "2026-01-01T00:00:00"};
    MetaBodyLayout body;
    body.record_words = record_words_for(layout.records);
    body.type_table = layout.type_table;
    body.middle = layout.middle;
    // Major-31 readers take section 6 as a Meta6 block; the smallest one.
    if (layout.major == 31) body.meta6_block = meta6_block({});
    s.meta_path = plenwick::rse::meta_stream_path(layout.segment_id);
    // meta_codec, when set, replaces `codec` for the Meta body only.
    s.meta = meta_stream(header, body, layout.meta_codec.value_or(layout.codec));
    // Majors other than 31 get 18 zero prefix bytes.
    Bytes prefix = layout.major == 31 ? major31_prefix() : Bytes(18, 0);
    s.bulk_path = plenwick::rse::bulk_stream_path(layout.segment_id);
    s.bulk = bulk_stream(prefix, layout.records, layout.major, layout.codec, layout.after_terminal);
    return s;
}

// Paths derive from segment_id alone, so segments sharing an id overwrite each other's streams
// here while both keep a registry entry; the registry uses the default tail word and empty class
// and context lists.
std::map<std::string, Bytes> segment_database(const std::vector<SegmentLayout>& segments) {
    std::map<std::string, Bytes> streams;
    std::vector<RegistryEntryLayout> entries;
    for (const auto& layout : segments) {
        SegmentStreams s = segment_streams(layout);
        entries.push_back(s.entry);
        streams[s.meta_path] = std::move(s.meta);
        streams[s.bulk_path] = std::move(s.bulk);
    }
    streams[std::string(plenwick::rse::kSegmentRegistryPath)] = registry_stream(entries);
    return streams;
}

}  // namespace plenwick::testkit::rse
