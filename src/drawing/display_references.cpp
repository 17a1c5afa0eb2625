/*
 * Resolves a one-based display reference of one segment to the single decoded record it names in
 * another segment. Three metadata table entries are read in turn, each giving the next index. The
 * target segment is then found by id, and its revision binding is checked unless there is nothing
 * to check. Finally the record is looked up by header flags and object id. Object indexes and
 * every resolution outcome are cached, but memo hits are still charged.
 */
#include "drawing/display_references.hpp"

#include <algorithm>

#include "base/struct_reader.hpp"
#include "drawing/display_fields.hpp"
#include "drawing/field_profile.hpp"
#include "drawing/revisions.hpp"
#include "storage/work_budget.hpp"
#include "drawing/field_readers.hpp"

namespace plenwick::drawing {

namespace {
// The offsets read below stay within the entry widths: at most byte 8 of a table 10 entry, 18 of a
// table 8 entry and 32 of a table 7 entry.
std::uint16_t u16_at(ByteView b, std::size_t at) { return load_u16le(b.data() + at); }
std::uint32_t u32_at(ByteView b, std::size_t at) { return load_u32le(b.data() + at); }
GuidBytes guid_at(ByteView b, std::size_t at) {
    GuidBytes g{};
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), g.size(), g.begin());
    return g;
}

struct ReferenceChain {
    DisplayReferenceEntry reference;  // table 10
    DisplayReferenceEntry revision;   // table 8
    DisplayReferenceEntry segment;    // table 7
};

Result<ReferenceChain> read_reference_chain(const MetaFraming& meta, std::uint32_t reference) {
    const std::span<const MetaSectionEntry> tables = meta.sections;
    // Entry reference - 1 is read because references are one-based, and zero is rejected before
    // this call. Table 10's u16 at byte 0 picks the table 8 entry, whose u16 at byte 16 picks the
    // table 7 entry.
    PW_ASSIGN_OR_RETURN(DisplayReferenceEntry t10, read_display_reference_entry(tables, kReferenceTableKind,
                                                                                 reference - 1, kReferenceEntryWidth));
    PW_ASSIGN_OR_RETURN(DisplayReferenceEntry t8, read_display_reference_entry(tables, kObjectRevisionTableKind,
                                                                                u16_at(t10.bytes, 0),
                                                                                kObjectRevisionEntryWidth));
    PW_ASSIGN_OR_RETURN(DisplayReferenceEntry t7, read_display_reference_entry(tables, kTargetSegmentTableKind,
                                                                                u16_at(t8.bytes, 16),
                                                                                kTargetSegmentEntryWidth));
    return ReferenceChain{t10, t8, t7};
}

// The one framed segment of that id, of the referring major and the
// expected type; every segment of the inventory is looked at.
Result<const DrawingSegment*> find_target_segment(const DrawingInventory& inventory, const GuidBytes& id,
                                                  std::uint8_t major, std::string_view expected_type,
                                                  std::uint64_t& visits) {
    // The whole scan is charged once. A second segment with the same id makes the id ambiguous.
    PW_TRY(charge_work(visits, inventory.segments.size()));
    const DrawingSegment* found = nullptr;
    for (const DrawingSegment& s : inventory.segments) {
        if (s.id != id) continue;
        if (found) return drawing_error(kUnsupportedDisplaySegment);
        found = &s;
    }
    if (!found) return drawing_error(kMissingDisplaySegment);
    // The single match must also be framed, of the referring major, of a major with a field
    // profile and of the expected kind.
    if (found->status != SegmentStatus::framed || found->major != major || !get_drawing_field_profile(major) ||
        found->kind != expected_type)
        return drawing_error(kUnsupportedDisplaySegment);
    return found;
}

const DisplayObjectIndex& object_index(DisplayReferenceCache& cache, const DrawingSegment& target,
                                       std::uint64_t& visits, Status& charged) {
    // This empty index is returned only when charging fails, so callers test `charged` first; a
    // failed charge caches nothing.
    static const DisplayObjectIndex kEmpty;
    if (auto known = cache.object_indexes.find(target.id); known != cache.object_indexes.end()) return known->second;
    charged = charge_work(visits, target.records.size());
    if (!charged) return kEmpty;
    DisplayObjectIndex index;
    // Records without a single header_flags word or a u16 object_id cannot be keyed and are left
    // out.
    for (const DrawingRecord& r : target.records) {
        Result<std::uint32_t> flags = display_word(r.fields, "header_flags");
        if (!flags) continue;
        Result<const DrawingFieldValue*> id = find_display_field(r.fields, "object_id");
        if (!id) continue;
        const auto* object_id = std::get_if<std::uint16_t>(*id);
        if (!object_id) continue;
        auto [at, inserted] = index.emplace(DisplayObjectKey{*flags, *object_id}, &r);
        // A repeated key is set to null and stays null for any further holder, so lookups report
        // ambiguity instead of picking one.
        if (!inserted) at->second = nullptr;
    }
    // The returned reference stays valid as later targets are added, since map nodes do not move.
    return cache.object_indexes.emplace(target.id, std::move(index)).first->second;
}

Result<ResolvedDisplayObject> resolve_uncached(const DrawingInventory& inventory, const DrawingSegment& referring,
                                               std::uint32_t reference, std::string_view expected_type,
                                               std::uint64_t& visits, DisplayReferenceCache& cache) {
    if (reference == 0) return drawing_error(kNullDisplayBinding);
    if (!referring.meta) return drawing_error(kMissingPlacementMetadata);
    PW_ASSIGN_OR_RETURN(ReferenceChain chain, read_reference_chain(*referring.meta, reference));
    // Compares table 8's revision id at byte 0 with table 7's context revision at byte 16.
    const bool same_revision = guid_at(chain.revision.bytes, 0) == guid_at(chain.segment.bytes, 16);
    PW_ASSIGN_OR_RETURN(const DrawingSegment* target,
                        find_target_segment(inventory, guid_at(chain.segment.bytes, 0), referring.major,
                                            expected_type, visits));
    ResolvedDisplayObject out;
    out.segment = target;
    out.sources = {chain.reference.source, chain.revision.source, chain.segment.source};
    // Equal revision ids in a drawing without a revision table run no check,
    // so the binding is not called verified.
    if (!same_revision || inventory.revisions) {
        // A failed check is an error, except for AppSegmentType targets, which go on with
        // revision_verified left false.
        Result<std::vector<SpanEvidence>> checked =
            check_revision_ranges(inventory.revisions, *target, {chain.reference.bytes}, {chain.revision.bytes},
                                  {chain.segment.bytes}, visits);
        if (checked) {
            out.sources.insert(out.sources.end(), checked->begin(), checked->end());
            out.revision_verified = true;
        } else if (expected_type != "AppSegmentType") {
            return Error(checked.error_text());
        }
    }
    Status charged = Ok{};
    const DisplayObjectIndex& index = object_index(cache, *target, visits, charged);
    PW_TRY(std::move(charged));
    // Table 10 bytes 2 to 5 give the header flags and bytes 6 and 7 the object id.
    const DisplayObjectKey key{u32_at(chain.reference.bytes, 2), u16_at(chain.reference.bytes, 6)};
    auto found = index.find(key);
    if (found == index.end()) return drawing_error(kObjectKeyNotDecoded);
    if (!found->second) return drawing_error(kAmbiguousObjectKey);
    out.record = found->second;
    out.sources.push_back(found->second->source);
    return out;
}
}  // namespace

Result<ResolvedDisplayObject> resolve_display_reference(const DrawingInventory& inventory,
                                                        const DrawingSegment& referring, std::uint32_t reference,
                                                        std::string_view expected_type, std::uint64_t& visits,
                                                        DisplayReferenceCache& cache) {
    // One visit is charged per call, hit or not. A remembered success also charges one visit per
    // source span it holds.
    PW_TRY(charge_work(visits, 1));
    DisplayReferenceCache::ResolutionKey key{referring.id, reference, std::string(expected_type)};
    if (auto memo = cache.resolutions.find(key); memo != cache.resolutions.end()) {
        if (const auto* text = std::get_if<std::string>(&memo->second)) return Error(*text);
        const auto& resolved = std::get<ResolvedDisplayObject>(memo->second);
        PW_TRY(charge_work(visits, resolved.sources.size()));
        return resolved;
    }
    Result<ResolvedDisplayObject> outcome =
        resolve_uncached(inventory, referring, reference, expected_type, visits, cache);
    // An error is memoised as its text and rebuilt as a new Error on each hit.
    if (outcome)
        cache.resolutions.emplace(std::move(key), *outcome);
    else
        cache.resolutions.emplace(std::move(key), outcome.error_text());
    return outcome;
}

}  // namespace plenwick::drawing
