/*
 * Builds and checks the ownership tree of one display segment. Decoded records are indexed by
 * ordinal and every stored ordinal is collected. A forward pass then links each group's child
 * words into a shared child-to-group parent map and tests each decoded child's backlink. A
 * backward pass checks each record's owner word against that map and walks its owner chain. Every
 * step is charged to the caller's visit counter.
 */
#include "drawing/display_ownership.hpp"

#include <unordered_map>
#include <unordered_set>

#include "drawing/display_fields.hpp"
#include "storage/work_budget.hpp"
#include "drawing/field_readers.hpp"

namespace plenwick::drawing {

namespace {
// A word with the top bit set is a local tag; a nonzero word without it is a cross-segment child.
constexpr std::uint32_t kLocalTagBit = 0x80000000u;

using ParentMap = std::unordered_map<std::uint64_t, std::uint64_t>;

// The parent map is filled only by the forward pass and read only by the backward pass, so the two
// must run in that order.
struct OwnershipBuild {
    const DrawingSegment& segment;
    std::uint64_t& visits;
    DisplayOwnership result;
    ParentMap parents;
};

// One child word of group g.
Status link_child(OwnershipBuild& b, std::uint64_t g, std::uint32_t word) {
    if (word == 0) return Ok{};
    if ((word & kLocalTagBit) == 0) {
        // Only major 23 lists children that live in another segment.
        if (b.segment.major != 23) return drawing_error(kUnsupportedLocalTag);
        b.result.cross_segment_groups.insert(g);
        return Ok{};
    }
    PW_ASSIGN_OR_RETURN(std::uint64_t child, local_display_reference_index(word));
    // A child that already has a parent fails here, even one listed twice by the same group.
    if (!b.parents.emplace(child, g).second) return drawing_error(kMultipleDisplayParents);
    if (auto found = b.result.records.find(child); found != b.result.records.end()) {
        PW_ASSIGN_OR_RETURN(std::uint32_t owner, display_word(found->second->fields, "owner_reference"));
        // The owner word must be the group's ordinal plus one with the tag bit set: for group 4 it
        // must be 0x80000005.
        if (owner != (static_cast<std::uint32_t>(g + 1) | kLocalTagBit)) return drawing_error(kOwnerBacklinkMismatch);
        return Ok{};
    }
    if (b.result.stored_ordinals.contains(child)) return Ok{};  // stored, not decoded: no owner to test
    return drawing_error(kDanglingDisplayChild);
}

Status forward_pass(OwnershipBuild& b) {
    for (const auto& [g, record] : b.result.records) {
        // Only group candidates carry child lists, and their child field must hold a word list.
        if (record->interpretation != kDisplayGroupInterpretation) continue;
        PW_ASSIGN_OR_RETURN(const DrawingFieldValue* value,
                            find_display_field(record->fields, "child_references_unresolved"));
        const auto* words = std::get_if<std::vector<std::uint32_t>>(value);
        if (!words) return drawing_error(kInvalidDisplayReferences);
        for (std::uint32_t word : *words) {
            PW_TRY(charge_work(b.visits, 1));
            PW_TRY(link_child(b, g, word));
        }
    }
    return Ok{};
}

// Up the parent links from q; the visited set is bounded by the depth limit.
Status walk_owner_chain(OwnershipBuild& b, std::uint64_t q, std::uint64_t max_depth) {
    std::unordered_set<std::uint64_t> seen;
    std::uint64_t current = q;
    // With max_depth 2, the chain q to p to r, where r has no parent, records q and p and passes.
    // One more link would push the set past the limit and fail.
    for (auto parent = b.parents.find(current); parent != b.parents.end(); parent = b.parents.find(current)) {
        PW_TRY(charge_work(b.visits, 1));
        if (!seen.insert(current).second || seen.size() > max_depth) return drawing_error(kCyclicDisplayOwnership);
        current = parent->second;
    }
    return Ok{};
}

Status backward_pass(OwnershipBuild& b, std::uint64_t max_depth) {
    for (const auto& [q, record] : b.result.records) {
        Result<std::uint32_t> owner = display_word(record->fields, "owner_reference");
        if (!owner) continue;  // no single owner word: nothing to test
        if (*owner != 0) {
            if ((*owner & kLocalTagBit) == 0) return drawing_error(kUnsupportedLocalTag);
            PW_ASSIGN_OR_RETURN(std::uint64_t named, local_display_reference_index(*owner));
            auto parent = b.parents.find(q);
            if (parent == b.parents.end() || parent->second != named) return drawing_error(kOwnerLacksForwardReference);
        }
        // Runs for zero owner words too; a record whose owner word cannot be read skips both the
        // backlink test and this walk.
        PW_TRY(walk_owner_chain(b, q, max_depth));
    }
    return Ok{};
}
}  // namespace

Result<DisplayRecordIndex> index_display_observations(std::span<const DrawingRecord> records,
                                                      std::uint64_t& visits) {
    PW_TRY(charge_work(visits, records.size()));
    // The index points into the caller's records, so it is usable only while they live.
    DisplayRecordIndex index;
    // Records of the inventory are all unqualified; a repeated ordinal is the
    // one way two of them can claim the same stored record.
    for (const DrawingRecord& r : records)
        if (!index.emplace(r.ordinal, &r).second) return drawing_error(kAmbiguousDisplayObservation);
    return index;
}

Result<DisplayOwnership> build_display_ownership(const DrawingSegment& segment, std::uint64_t& visits,
                                                 std::uint64_t max_depth) {
    OwnershipBuild b{segment, visits, {}, {}};
    PW_ASSIGN_OR_RETURN(b.result.records, index_display_observations(segment.records, visits));
    PW_TRY(charge_work(visits, segment.observations.size()));
    for (const RecordObservation& o : segment.observations) b.result.stored_ordinals.insert(o.ordinal);
    // The forward pass looks children up in the index and in the stored ordinals, so both are
    // filled first.
    PW_TRY(forward_pass(b));
    PW_TRY(backward_pass(b, max_depth));
    return std::move(b.result);
}

}  // namespace plenwick::drawing
