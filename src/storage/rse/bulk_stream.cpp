/*
 * Walks an inflated bulk body in step with the Meta stream's record words, using one StructReader.
 * Each word flagged with kRecordHasBytes yields one record, so records must sit in the body in
 * word order. A record's length comes from its word, not from the body. The body supplies the type
 * word, the payload, a trailing length and, from kFirstTrailerMajor on, a trailer. A terminal
 * marker must follow the last record.
 */
#include "storage/rse/bulk_stream.hpp"

#include <algorithm>

#include "base/struct_reader.hpp"
#include "storage/fail.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/bulk_trailer.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::rse {

namespace {

// The low byte of the type word indexes meta.type_table, and the payload length is the word's bits
// under kRecordLengthMask. Example: a length of 12 read at position p gives payload_start p and
// payload_end p+12, with the trailing u32 at p+12, which must be 12 or 0.
Result<BulkRecord> read_record(StructReader& r, std::uint64_t ordinal, std::uint32_t word, const MetaStream& meta,
                               std::uint8_t segment_major, std::uint64_t& work, bool keep_references) {
    BulkRecord rec;
    rec.ordinal = ordinal;
    PW_ASSIGN_OR_RETURN(rec.type_word, r.read_u32());
    const std::size_t type_index = rec.type_word & 0xFFu;
    if (type_index >= meta.type_table.size()) return fail("absent RSe type index");
    rec.type_guid = meta.type_table[type_index].guid;
    const std::uint32_t length = word & kRecordLengthMask;
    rec.payload_start = r.pos();
    PW_TRY(r.skip_bytes(length));
    rec.payload_end = r.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t trailing, r.read_u32());
    if (trailing != 0 && trailing != length) return fail("RSe trailing record length mismatch");
    if (segment_major >= kFirstTrailerMajor) {
        PW_TRY(detail::read_record_trailer(r, work, keep_references, rec.trailer_references));
    }
    rec.record_end = r.pos();
    return rec;
}

}  // namespace

Result<BulkStream> parse_bulk_records(ByteView body, const MetaStream& meta, std::uint8_t segment_major,
                                      std::uint64_t& work, bool keep_trailer_references) {
    PW_TRY(charge_work(work, meta.record_words.size()));
    StructReader r(body);
    BulkStream bulk;
    // Every record occupies at least its type word and trailing length.
    const auto with_bytes = static_cast<std::size_t>(
        std::count_if(meta.record_words.begin(), meta.record_words.end(),
                      [](std::uint32_t w) { return (w & kRecordHasBytes) != 0; }));
    // Each record takes at least 8 bytes, so the reserve is capped at body.size()/8. A word table
    // that claims many records over a small body then cannot force a large allocation.
    bulk.records.reserve(std::min<std::size_t>(with_bytes, body.size() / 8));
    for (std::size_t i = 0; i < meta.record_words.size(); ++i) {
        const std::uint32_t word = meta.record_words[i];
        // Words without bytes are skipped but still advance i, so a record's ordinal stays its
        // word index.
        if ((word & kRecordHasBytes) == 0) continue;
        PW_ASSIGN_OR_RETURN(BulkRecord rec,
                            read_record(r, i, word, meta, segment_major, work, keep_trailer_references));
        bulk.records.push_back(std::move(rec));
    }
    // terminal_offset marks the start of the marker and end_offset the byte just past it. Bytes
    // after the marker are not examined here.
    bulk.terminal_offset = r.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t marker, r.read_u32());
    if (marker != kBulkTerminalMarker) return fail("missing RSe bulk terminal marker");
    bulk.end_offset = r.pos();
    return bulk;
}

Result<BulkStream> parse_bulk_records_default(ByteView body, const MetaStream& meta, std::uint8_t segment_major) {
    // Work is charged to a local budget that starts at the largest value, and trailer references
    // are dropped.
    std::uint64_t work = UINT64_MAX;
    return parse_bulk_records(body, meta, segment_major, work, false);
}

Status check_b_stream_envelope(ByteView stream) {
    // The size test comes first, so the GUID compare, the u16 load at offset 16 and the subspan
    // never run on a stream shorter than the 18-byte prefix plus the 4-byte zstd magic.
    if (stream.size() < kBulkPrefixBytes + 4 ||
        !std::equal(kBulkEnvelopeGuid.begin(), kBulkEnvelopeGuid.end(), stream.begin()) ||
        load_u16le(stream.data() + kBulkEnvelopeGuid.size()) != kBulkEnvelopeCodec ||
        !has_zstd_magic(stream.subspan(kBulkPrefixBytes))) {
        return fail("major31 B envelope/codec mismatch");
    }
    return Ok{};
}

}  // namespace plenwick::rse
