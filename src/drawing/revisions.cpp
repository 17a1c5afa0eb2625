/*
 * Reads the revision table stream into entries, each carrying the byte span it came from. It also
 * checks a display reference against the target segment's object revision ranges. Each range entry
 * is 10 bytes: a u32 revision index, a u32 low key word and a u16 high key word. Across the table,
 * revision indices and keys may only stay equal or rise. The check takes the first range whose key
 * reaches the object key and a context range, then compares the revision GUIDs those ranges name
 * with the GUIDs stored in the reference entries. It returns the spans it relied on.
 */
#include "drawing/revisions.hpp"

#include <algorithm>
#include <unordered_set>

#include "drawing/field_readers.hpp"
#include "drawing/guid_hash.hpp"
#include "drawing/inventory.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::drawing {

namespace {

// A tag of 0xFFFF announces a payload whose selector gives its width.
inline constexpr std::uint16_t kPayloadTag = 0xFFFF;

}  // namespace

Result<RevisionTable> read_revision_table(ByteView stream, SpanEvidence source, std::uint64_t& work) {
    StructReader r(stream);
    PW_ASSIGN_OR_RETURN(std::uint32_t version, r.read_u32());
    if (version != kRevisionTableVersion) return drawing_error(kUnsupportedRevisionVersion);
    PW_ASSIGN_OR_RETURN(std::uint32_t count, r.read_count(kMaxRevisionEntries));
    // The whole count is charged before any entry is read, so a large count fails early rather
    // than after partial work.
    PW_TRY(charge_work(work, count));
    RevisionTable table;
    table.entries.reserve(count);
    std::unordered_set<GuidBytes, GuidHash> seen;
    seen.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t start = r.pos();
        RevisionEntry entry;
        PW_ASSIGN_OR_RETURN(entry.revision_id, r.read_guid_bytes());
        // One repeated revision GUID fails the whole table.
        if (!seen.insert(entry.revision_id).second) return drawing_error(kDuplicateRevisionIdentity);
        PW_ASSIGN_OR_RETURN(entry.word, r.read_u32());
        PW_ASSIGN_OR_RETURN(entry.tag, r.read_u16());
        // With a payload, the span covers 16 + 4 + 2 + 1 + 16 = 39 bytes for selector 0, or 31
        // bytes for selector 1. Without one it covers 22 bytes.
        if (entry.tag == kPayloadTag) {
            PW_ASSIGN_OR_RETURN(std::uint8_t selector, r.read_u8());
            if (selector > 1) return drawing_error(kUnsupportedRevisionSelector);
            PW_TRY(r.skip_bytes(selector == 0 ? 16 : 8));
        }
        // r.pos() counts from the start of the stream, so it is shifted by the stream's own start
        // offset to give offsets in the source span.
        entry.source = source.narrow(source.start_offset + start, source.start_offset + r.pos());
        table.entries.push_back(std::move(entry));
    }
    PW_TRY(r.finish_structure());
    table.source = std::move(source);
    return table;
}

namespace {

inline constexpr std::uint8_t kObjectRangeTableKind = 2;
inline constexpr std::uint64_t kRangeEntryBytes = 10;

struct RangeEntry {
    std::uint32_t revision = 0;
    std::uint64_t key = 0;  // 48 bits: high u16, low u32
};

// No bounds check here: callers keep i below the count that object_range_table proved to fit the
// section bytes.
RangeEntry range_at(ByteView table, std::uint64_t i) {
    const std::uint8_t* p = table.data() + kRangeEntryBytes * i;
    // Example: the revision is taken from bytes 0-3, the low key word from bytes 4-7 and the high
    // u16 from bytes 8-9, giving (high << 32) | low.
    return {load_u32le(p), (std::uint64_t{load_u16le(p + 8)} << 32) | load_u32le(p + 4)};
}

GuidBytes guid_at(ByteView bytes, std::size_t offset) {
    GuidBytes g{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 16, g.begin());
    return g;
}

// Exactly one kind-2 section must exist; none or two are errors. Its count must be nonzero and
// times 10 must equal both its byte size and its evidence span length. The division test keeps n *
// 10 from overflowing.
Result<const MetaSectionEntry*> object_range_table(const DrawingSegment& target) {
    if (!target.meta) return drawing_error(kMissingTargetRanges);
    const MetaSectionEntry* found = nullptr;
    for (const MetaSectionEntry& section : target.meta->sections) {
        if (section.tag != kObjectRangeTableKind) continue;
        if (found) return drawing_error(kInvalidObjectRanges);
        found = &section;
    }
    if (!found) return drawing_error(kMissingObjectRanges);
    const std::uint64_t n = found->count;
    const SpanEvidence& e = found->source;
    if (n == 0 || n > UINT64_MAX / kRangeEntryBytes || n * kRangeEntryBytes != found->bytes.size() ||
        e.end_offset < e.start_offset || e.end_offset - e.start_offset != n * kRangeEntryBytes)
        return drawing_error(kInvalidObjectRanges);
    return found;
}

}  // namespace

Result<std::vector<SpanEvidence>> check_revision_ranges(const std::optional<RevisionTable>& revisions,
                                                        const DrawingSegment& target, ReferenceEntryBytes table10,
                                                        ReferenceEntryBytes table8, ReferenceEntryBytes table7,
                                                        std::uint64_t& work) {
    // Fixed widths: 8 bytes for the table-10 entry, 20 for table-8 and 32 for table-7.
    if (table10.bytes.size() != 8 || table8.bytes.size() != 20 || table7.bytes.size() != 32)
        return drawing_error(kInvalidRevisionWidths);
    if (!revisions) return drawing_error(kMissingRevisionTable);
    PW_ASSIGN_OR_RETURN(const MetaSectionEntry* table, object_range_table(target));
    const std::uint64_t n = table->count;
    PW_TRY(charge_work(work, n));

    // The object key is on the same 48-bit scale as the range keys.
    const std::uint64_t object_key = std::uint64_t{load_u32le(table10.bytes.data() + 2)} * 65536 +
                                     load_u16le(table10.bytes.data() + 6);
    // The object's revision GUID is the first 16 bytes of the table-8 entry.
    const GuidBytes object_revision = guid_at(table8.bytes, 0);
    // The context revision GUID is bytes 16 to 31 of the table-7 entry.
    const GuidBytes context_revision = guid_at(table7.bytes, 16);
    const auto& entries = revisions->entries;

    std::optional<std::uint64_t> object_range, context_match;
    RangeEntry previous;
    for (std::uint64_t i = 0; i < n; ++i) {
        const RangeEntry r = range_at(table->bytes, i);
        // Each range must name a revision that exists. Its revision and key may not fall below the
        // previous range's; equal values pass.
        if (r.revision >= entries.size() || (i > 0 && (r.revision < previous.revision || r.key < previous.key)))
            return drawing_error(kUnorderedRange);
        // This is the first range whose key reaches the object key: with keys 10, 20, 30 and an
        // object key of 15, it is range 1.
        if (!object_range && r.key >= object_key) object_range = i;
        // Overwritten on each match, so this keeps the last range whose revision carries the
        // context GUID.
        if (entries[r.revision].revision_id == context_revision) context_match = i;
        previous = r;
    }
    if (!object_range) return drawing_error(kKeyOutsideRanges);
    const RangeEntry object = range_at(table->bytes, *object_range);

    // By default the context is the last range. Only profiles that check pre-creation context use
    // the matched range, and they require its revision to be no earlier than the object's.
    std::uint64_t context = n - 1;
    const DrawingFieldProfile* profile = get_drawing_field_profile(target.major);
    if (profile && profile->checks_pre_creation_context) {
        if (!context_match || range_at(table->bytes, *context_match).revision < object.revision)
            return drawing_error(kPreCreationContext);
        context = *context_match;
    }
    const RangeEntry context_entry = range_at(table->bytes, context);
    if (entries[object.revision].revision_id != object_revision ||
        entries[context_entry.revision].revision_id != context_revision)
        return drawing_error(kIdentityMismatch);

    // The evidence for range i is its own 10 bytes within the section span.
    auto range_evidence = [&](std::uint64_t i) {
        const std::uint64_t start = table->source.start_offset + kRangeEntryBytes * i;
        return table->source.narrow(start, start + kRangeEntryBytes);
    };
    std::vector<SpanEvidence> evidence = {range_evidence(*object_range), entries[object.revision].source,
                                          range_evidence(context), entries[context_entry.revision].source};
    // When the context is not the last range, the last range and its revision entry are appended
    // as well.
    if (context != n - 1) {
        evidence.push_back(range_evidence(n - 1));
        evidence.push_back(entries[range_at(table->bytes, n - 1).revision].source);
    }
    return evidence;
}

}  // namespace plenwick::drawing
