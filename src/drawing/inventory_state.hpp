// The working state of one drawing inventory call, shared by its steps
// (inventory.cpp) and the framing of one segment (segment_framing.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/hash_slots.hpp"
#include "cfb/compound_file.hpp"
#include "drawing/guid_hash.hpp"
#include "drawing/inventory.hpp"
#include "inspect/stream_entry.hpp"
#include "storage/rse/registry_index.hpp"
#include "storage/rse/segment_reader.hpp"

namespace plenwick::drawing::detail {

struct InventoryState {
    InventoryState(const Limits& l, const cfb::CompoundFile& f, DrawingInventory& inv)
        : limits(l), file(f), inventory(inv), budget(rse::SegmentBudget::from_limits(l)) {
        budget.work = l.max_records;
    }

    const Limits& limits;
    const cfb::CompoundFile& file;
    DrawingInventory& inventory;
    // Stream and body caps, and the running work and inflation budgets of
    // every segment read.
    rse::SegmentBudget budget;
    std::uint64_t field_values = 0;

    // The document's stream list, and each path's position in it (keys view
    // the list). A listed stream's cfb origin is kept by that position.
    const std::vector<inspect::StreamEntry>* streams = nullptr;
    HashSlots stream_index;  // path to list position
    std::vector<rse::RegistryEntry> registry_entries;
    rse::RegistryIndex registry;  // over registry_entries
    std::unordered_map<GuidBytes, std::vector<std::uint64_t>, GuidHash> metas_by_id;
    std::vector<Bytes> meta_bytes;  // by meta_streams index; empty unless bound
    std::vector<bool> framed;  // by stream-list position: a framed segment's Meta or bulk stream
    bool identity_complete = true;

    // One shared origin per stream and byte domain, made on first use. The
    // cfb origins of the listed streams live in one block, a slot per list
    // position, that each of them shares (no allocation per stream, and
    // handing one out touches only the block's count), reached by position so
    // that the steps going through the list need no hashing of paths; other
    // keys view the origin's own stream path, so a look-up copies nothing.
    std::shared_ptr<std::vector<std::optional<EvidenceOrigin>>> listed_origins;
    std::unordered_map<std::string_view, OriginRef> cfb_origins;
    std::unordered_map<std::string_view, OriginRef> inflated_origins;

    void list_streams(const std::vector<inspect::StreamEntry>& list);
    // The list position of `path`, or none.
    std::optional<std::size_t> listed(std::string_view path) const;
    void mark_framed(std::string_view stream);
    OriginRef origin(std::string_view stream, std::string_view domain);
    OriginRef listed_origin(std::size_t index);
    SpanEvidence span(std::string_view stream, std::string_view domain, std::uint64_t start, std::uint64_t end) {
        return {origin(stream, domain), start, end};
    }
    // The whole of the listed stream at `index`.
    SpanEvidence listed_span(std::size_t index) { return {listed_origin(index), 0, (*streams)[index].bytes}; }
};

// Binds one registry segment to its Meta and bulk streams, frames them and
// decodes the segment's records; a segment that cannot be framed keeps the
// status and the diagnostic that say why.
void frame_segment(InventoryState& state, DrawingSegment& segment);

Diagnostic warning(std::string_view code, std::string message, const SpanEvidence* source);

}  // namespace plenwick::drawing::detail
