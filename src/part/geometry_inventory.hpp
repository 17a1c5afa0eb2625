// The part geometry inventory: does a byte string hold a part whose segment
// database frames completely under the one supported profile, and what
// exactly is in it. The writers check what they wrote, and the parts they
// bind, with it; no Python result carries it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/diagnostic.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "inspect/read_result.hpp"
#include "part/database_framing.hpp"
#include "part/framing_records.hpp"

namespace plenwick::part {

inline constexpr std::string_view kFramingProfile = "ipt-cfb3-rse31-meta8-major31-framing-v1";
inline constexpr std::string_view kHierarchyLimit = "part hierarchy entry limit exceeded";
inline constexpr std::string_view kProfileUnavailable = "part.profile_unavailable";
inline constexpr std::string_view kProfileUnavailableMessage = "Unique CFB3/schema31 part database required";
inline constexpr std::string_view kInventoryUnavailable = "part.inventory_unavailable";

enum class InventoryStatus : std::uint8_t { identity_only, partial, framed };
std::string_view word(InventoryStatus status);

enum class EntryKind : std::uint8_t { storage, stream };
std::string_view word(EntryKind kind);

struct PartHierarchyEntry {
    std::string path;
    std::string clsid;
    EntryKind kind = EntryKind::storage;
    std::uint64_t size = 0;
};

struct PartGeometryInventory {
    std::string source_id;
    std::string document_sha256;
    Bytes header_prefix;
    std::string root_clsid;
    std::vector<PartHierarchyEntry> entries;
    std::vector<WireObservation> database_observations;
    std::vector<PartRevision> revisions;
    std::vector<WireObservation> registry_observations;
    std::vector<SegmentFraming> segments;
    std::vector<ObservedSpan> unframed_streams;
    std::vector<Diagnostic> diagnostics;  // at most one
    InventoryStatus status = InventoryStatus::identity_only;
    std::optional<std::string_view> profile;
    std::uint64_t inflated_bytes_consumed = 0;
    std::uint64_t work_consumed = 0;
};

// The read pipeline's errors and the entry limit end the call; everything
// else is reported inside the inventory.
Result<PartGeometryInventory> inventory_part_geometry(ByteView data, std::string_view source_id,
                                                      const Limits& limits);
// The same for a document already read over `data` through `file`: `read` is
// the read pipeline's result for it (admission is not repeated).
Result<PartGeometryInventory> inventory_read_part(ByteView data, const inspect::DocumentReadResult& read,
                                                  const cfb::CompoundFile& file, const Limits& limits);

}  // namespace plenwick::part
