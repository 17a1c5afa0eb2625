/*
 * Builds observations for a segment's stored and inflated streams from data a parser has already
 * produced. observe_meta_header walks the stored header again to find each field's byte span,
 * takes most values from the parsed meta, and checks that its walk ends where the parser found the
 * body. Other functions give spans to the type table, raw sections, bulk envelope and trailer
 * references. frame_bulk_records turns each parsed bulk record into a PartRecordFraming with
 * copied payload and trailing bytes, and observe_terminal_suffix reads the terminal suffix itself.
 * Every span takes its source id and path from the given StreamOrigin.
 */
#include "part/segment_observations.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/hex.hpp"
#include "base/struct_reader.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::part {

namespace {

// Offsets are in the stored stream bytes, before inflation.
ObservedSpan stored_span(const StreamOrigin& o, std::uint64_t start, std::uint64_t end) {
    return span_in(o.source_id, o.path, ByteDomain::cfb_stream, start, end);
}

// Offsets are in the inflated body, a separate coordinate space from stored spans.
ObservedSpan inflated_span(const StreamOrigin& o, std::uint64_t start, std::uint64_t end) {
    return span_in(o.source_id, o.path, ByteDomain::inflated_stream, start, end);
}

// Reads one field and records it over the bytes the read consumed.
class HeaderWalk {
public:
    // Borrows the origin and the output vector, so both must outlive the walk.
    HeaderWalk(ByteView stored, const StreamOrigin& origin, std::vector<WireObservation>& out)
        : r_(stored), origin_(origin), out_(out) {}

    StructReader& reader() { return r_; }
    // Call before each read; push spans from the last mark to the current position.
    void mark() { start_ = r_.pos(); }
    void push(std::string name, ObservedValue value) {
        out_.push_back(WireObservation{std::move(name), stored_span(origin_, start_, r_.pos()), std::move(value)});
    }

private:
    StructReader r_;
    const StreamOrigin& origin_;
    std::vector<WireObservation>& out_;
    std::uint64_t start_ = 0;
};

}  // namespace

// Field widths here must match the parser's: skipped fields take their values from meta, so only
// their positions come from this walk. Fails on a short read, on a timestamp that differs from the
// parsed one, or when the walk ends away from meta.body_offset.
Result<std::vector<WireObservation>> observe_meta_header(const rse::MetaStream& meta, ByteView stored,
                                                         const StreamOrigin& origin) {
    std::vector<WireObservation> out;
    out.reserve(26);
    HeaderWalk w(stored, origin, out);
    StructReader& r = w.reader();

    w.mark();
    PW_ASSIGN_OR_RETURN(std::string marker, r.read_str8());
    w.push("marker", ObservedValue::utf8_text(std::move(marker)));
    w.mark();
    PW_ASSIGN_OR_RETURN(std::uint16_t version, r.read_u16());
    w.push("version", ObservedValue::uint16(version));
    for (std::size_t i = 0; i < meta.header_words.size(); ++i) {
        w.mark();
        // Each header word takes 2 stored bytes, but its value comes from meta.header_words[i].
        PW_TRY(r.skip_bytes(2));
        w.push(fmt::format("header_word_{}", i), ObservedValue::uint16(meta.header_words[i]));
    }
    w.mark();
    PW_ASSIGN_OR_RETURN(std::string display_name, r.read_str16());
    w.push("display_name", ObservedValue::utf16_text(std::move(display_name)));
    w.mark();
    PW_TRY(r.skip_bytes(16));
    // The 16 stored bytes are skipped; the GUID text is formatted from meta.segment_id.
    w.push("segment_id", ObservedValue::guid(format_guid(meta.segment_id)));
    for (std::size_t i = 0; i < meta.state_words.size(); ++i) {
        w.mark();
        PW_TRY(r.skip_bytes(4));
        w.push(fmt::format("state_word_{}", i), ObservedValue::uint32(meta.state_words[i]));
    }
    for (std::size_t i = 0; i < meta.timestamps.size(); ++i) {
        w.mark();
        PW_ASSIGN_OR_RETURN(std::string stamp, r.read_str8());
        // Timestamps are the one repeated field whose stored text is read and compared with the
        // parsed value.
        if (stamp != meta.timestamps[i]) return Error(std::string(kTimestampMismatch));
        w.push(fmt::format("timestamp_{}", i), ObservedValue::utf8_text(std::move(stamp)));
    }
    w.mark();
    PW_TRY(r.skip_bytes(1));
    w.push("body_form", ObservedValue::uint8(meta.body_form));
    // Confirms the header walk consumed exactly the bytes before the body, so every span above
    // lines up with the parser.
    if (r.pos() != meta.body_offset) return Error(std::string(kHeaderSpanMismatch));

    // Body header words are 2 bytes each from inflated offset 0: word j = 3 spans [6, 8).
    for (std::size_t j = 0; j < meta.body_header_words.size(); ++j) {
        out.push_back(WireObservation{fmt::format("body_header_word_{}", j), inflated_span(origin, 2 * j, 2 * j + 2),
                                      ObservedValue::uint16(meta.body_header_words[j])});
    }
    // The terminal id is the last 16 inflated bytes: with a length of 100, its span is [84, 100).
    if (meta.inflated_length < 16) internal_fault("parsed Meta body shorter than its terminal id");
    out.push_back(WireObservation{"terminal_id",
                                  inflated_span(origin, meta.inflated_length - 16, meta.inflated_length),
                                  ObservedValue::guid(format_guid(meta.terminal_id))});
    return out;
}

// Type records sit back to back, 28 bytes each, from type_table_offset. Example: offset 200 and i
// = 2 give [256, 284).
std::vector<MetaTypeObservation> observe_meta_types(const rse::MetaStream& meta, const StreamOrigin& origin) {
    constexpr std::uint64_t kTypeRecordBytes = 28;
    std::vector<MetaTypeObservation> out;
    out.reserve(meta.type_table.size());
    for (std::uint64_t i = 0; i < meta.type_table.size(); ++i) {
        const auto& t = meta.type_table[i];
        const std::uint64_t start = meta.type_table_offset + kTypeRecordBytes * i;
        out.push_back(MetaTypeObservation{format_guid(t.guid), inflated_span(origin, start, start + kTypeRecordBytes),
                                          i, t.word0, t.dependency_count, t.word2, t.word3});
    }
    return out;
}

std::vector<MetaSectionObservation> observe_meta_sections(const rse::MetaStream& meta, const StreamOrigin& origin) {
    std::vector<MetaSectionObservation> out;
    out.reserve(meta.raw_sections.size());
    // Each span's length is the size of the section's bytes; the tag is narrowed to 8 bits.
    for (const auto& s : meta.raw_sections) {
        out.push_back(MetaSectionObservation{s.bytes, inflated_span(origin, s.offset, s.offset + s.bytes.size()),
                                             s.count, static_cast<std::uint8_t>(s.tag)});
    }
    return out;
}

std::vector<WireObservation> observe_bulk_envelope(ByteView stored, const StreamOrigin& origin) {
    if (stored.size() < rse::kBulkPrefixBytes) internal_fault("bulk envelope shorter than its prefix");
    std::vector<WireObservation> out;
    // The first 16 stored bytes are kept raw, and the little-endian 16-bit form word follows at
    // [16, 18).
    out.push_back(WireObservation{"prefix", stored_span(origin, 0, 16), ObservedValue::bytes(stored.first(16))});
    out.push_back(WireObservation{"form", stored_span(origin, 16, 18), ObservedValue::uint16(load_u16le(&stored[16]))});
    return out;
}

std::vector<WireObservation> observe_trailer_references(const std::vector<rse::TrailerReference>& references,
                                                        const StreamOrigin& origin) {
    std::vector<WireObservation> out;
    out.reserve(references.size());
    for (const auto& ref : references) {
        out.push_back(WireObservation{ref.name, inflated_span(origin, ref.start_offset, ref.end_offset),
                                      ObservedValue::uint32(ref.value)});
    }
    return out;
}

std::vector<PartRecordFraming> frame_bulk_records(const std::vector<rse::BulkRecord>& records, ByteView body,
                                                  const rse::MetaStream& meta, const StreamOrigin& origin) {
    std::vector<PartRecordFraming> out;
    out.reserve(records.size());
    for (const auto& rec : records) {
        // payload_start must be at least 4 because the record span starts 4 bytes before the
        // payload. The ordinal must also index meta.record_words.
        if (rec.payload_start < 4 || rec.payload_start > rec.payload_end || rec.payload_end > rec.record_end ||
            rec.record_end > body.size() || rec.ordinal >= meta.record_words.size()) {
            internal_fault("bulk record outside its body");
        }
        const ByteView payload = body.subspan(rec.payload_start, rec.payload_end - rec.payload_start);
        const ByteView trailing = body.subspan(rec.payload_end, rec.record_end - rec.payload_end);
        PartRecordFraming f;
        f.class_id = format_guid(rec.type_guid);
        f.payload_source = inflated_span(origin, rec.payload_start, rec.payload_end);
        f.record_source = inflated_span(origin, rec.payload_start - 4, rec.record_end);
        // The digest is taken from the inflated payload bytes, the same bytes copied just below.
        f.payload_sha256 = sha256_hex(payload);
        f.payload.assign(payload.begin(), payload.end());
        f.trailing_bytes.assign(trailing.begin(), trailing.end());
        f.trailer_observations = observe_trailer_references(rec.trailer_references, origin);
        f.ordinal = rec.ordinal;
        // Keeps the low byte: type_word 0x1234 gives type_index 0x34.
        f.type_index = rec.type_word & 0xFFu;
        f.type_word = rec.type_word;
        f.record_word = meta.record_words[rec.ordinal];
        out.push_back(std::move(f));
    }
    return out;
}

// Layout: a 16-bit index count, that many 32-bit words, a pair count, then pairs of a 32-bit word
// and a 16-bit value. Spans are suffix-relative offsets mapped through base.
Result<std::vector<WireObservation>> observe_terminal_suffix(ByteView suffix, const ObservedSpan& base,
                                                             std::uint64_t& work) {
    std::vector<WireObservation> out;
    StructReader r(suffix);
    auto push = [&](std::string name, ObservedValue value, std::uint64_t start) {
        push_observation_at(out, std::move(name), std::move(value), base, start, r.pos());
    };
    PW_ASSIGN_OR_RETURN(std::uint16_t index_count, r.read_u16());
    // The budget is charged for the whole count before any index word is read.
    PW_TRY(charge_work(work, index_count));
    // Starts at 0 because the index count is the suffix's first field.
    push("index_count", ObservedValue::uint16(index_count), 0);
    for (std::uint32_t i = 0; i < index_count; ++i) {
        const std::uint64_t start = r.pos();
        PW_ASSIGN_OR_RETURN(std::uint32_t word, r.read_u32());
        push(fmt::format("index_{}", i), ObservedValue::uint32(word), start);
    }
    std::uint64_t start = r.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t pair_count, r.read_count(work));
    PW_TRY(charge_work(work, pair_count));
    push("pair_count", ObservedValue::uint32(pair_count), start);
    // Each pair needs six more bytes, so a count the suffix cannot hold buys no memory.
    out.reserve(out.size() + 2 * std::min<std::uint64_t>(pair_count, r.remaining() / 6));
    for (std::uint32_t i = 0; i < pair_count; ++i) {
        start = r.pos();
        PW_ASSIGN_OR_RETURN(std::uint32_t word, r.read_u32());
        push(fmt::format("pair_{}_word", i), ObservedValue::uint32(word), start);
        start = r.pos();
        PW_ASSIGN_OR_RETURN(std::uint16_t small, r.read_u16());
        push(fmt::format("pair_{}_small", i), ObservedValue::uint16(small), start);
    }
    // The reader's closing structure check runs after every pair has been read; its failure
    // rejects the whole suffix.
    PW_TRY(r.finish_structure());
    return out;
}

}  // namespace plenwick::part
