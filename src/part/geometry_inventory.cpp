/*
 * Builds the geometry inventory of one document. The hash, the header prefix and the list of
 * compound-file entries are always filled. Framing runs only when the document passes admission,
 * and it fills the inventory's lists through a context that holds references to them and to two
 * countdown budgets. A failed admission or a failed framing leaves exactly one diagnostic. The
 * status and profile are set only when framing produced segments.
 */
#include "part/geometry_inventory.hpp"

#include <algorithm>

#include "base/digest.hpp"
#include "base/enum_words.hpp"
#include "base/hex.hpp"
#include "cfb/compound_file.hpp"
#include "inspect/read_document.hpp"

namespace plenwick::part {

namespace {

constexpr EnumWords<InventoryStatus, 3> kInventoryWords{{"identity_only", "partial", "framed"}};
constexpr EnumWords<EntryKind, 2> kEntryWords{{"storage", "stream"}};
// The little-endian CFB major version word at byte 26 of the header must equal 3.
constexpr std::uint16_t kCfbMajor = 3;
constexpr std::size_t kHeaderPrefixBytes = 128;
constexpr std::size_t kMajorVersionOffset = 26;

// The limit is checked before each push, so at most max_streams entries are kept and the next one
// ends the whole call with an error. Backslashes in paths become forward slashes.
Status walk_entries(const cfb::CompoundFile& file, const Limits& limits, std::vector<PartHierarchyEntry>& out) {
    return file.walk([&](const cfb::Entry& e) -> Status {
        if (out.size() >= limits.max_streams) return Error(std::string(kHierarchyLimit));
        PartHierarchyEntry entry;
        entry.path = e.path;
        std::ranges::replace(entry.path, '\\', '/');
        entry.clsid = format_guid(e.clsid);
        entry.kind = e.type == cfb::EntryType::stream ? EntryKind::stream : EntryKind::storage;
        entry.size = e.size;
        out.push_back(std::move(entry));
        return Ok{};
    });
}

// The size test (more than 27 bytes) keeps the two-byte read at offset 26 within the data. A
// single decoded database with the expected schema is required.
bool admitted(ByteView data, const inspect::DocumentReadResult& read) {
    const auto& databases = read.document.databases;
    return read.kind == inspect::DocumentKind::part && read.root_clsid == inspect::kPartClsid &&
           data.size() > kMajorVersionOffset + 1 &&
           load_u16le(&data[kMajorVersionOffset]) == kCfbMajor && databases.size() == 1 &&
           databases.front().schema == inspect::kDatabaseSchema &&
           databases.front().status == inspect::DatabaseStatus::decoded;
}

// Any diagnostic makes the result partial even if every segment framed.
InventoryStatus final_status(const PartGeometryInventory& inv) {
    if (!inv.diagnostics.empty()) return InventoryStatus::partial;
    return all_segments_framed(inv.segments) ? InventoryStatus::framed : InventoryStatus::partial;
}

}  // namespace

std::string_view word(InventoryStatus status) { return kInventoryWords.word(status); }
std::string_view word(EntryKind kind) { return kEntryWords.word(kind); }

Result<PartGeometryInventory> inventory_read_part(ByteView data, const inspect::DocumentReadResult& read,
                                                  const cfb::CompoundFile& file, const Limits& limits) {
    PartGeometryInventory inv;
    inv.source_id = std::string(read.source_id.view());
    inv.document_sha256 = sha256_hex(data);
    // The prefix is at most 128 bytes and shorter for a smaller input.
    inv.header_prefix.assign(data.begin(), data.begin() + std::min(data.size(), kHeaderPrefixBytes));
    inv.root_clsid = read.root_clsid;

    PW_TRY(walk_entries(file, limits, inv.entries));

    if (!admitted(data, read)) {
        inv.diagnostics.push_back(new_diagnostic(kProfileUnavailable, kSeverityWarning, kProfileUnavailableMessage));
        return inv;
    }

    // Framing counts both budgets down through the context; what it used is the limit minus what
    // remains. For example, a limit of 5000 with 4200 left reports 800.
    std::uint64_t work = limits.max_records;
    std::uint64_t inflated = limits.max_total_inflated_bytes;
    PartFramingContext cx{read.document.databases, inv.database_observations, inv.revisions,
                          inv.registry_observations, inv.segments, inv.unframed_streams, file, limits,
                          read.source_id, work, read.streams, inflated};
    Status framed = frame_part_database(cx);
    inv.inflated_bytes_consumed = limits.max_total_inflated_bytes - inflated;
    inv.work_consumed = limits.max_records - work;
    // A framing error does not end the call: whatever framing filled before it failed stays in the
    // inventory, next to one warning that carries the error text.
    if (!framed.ok()) {
        inv.diagnostics.push_back(new_diagnostic_owned(kInventoryUnavailable, kSeverityWarning, framed.error_text()));
    }
    // With no segments the status stays identity_only and no profile is set, even after successful
    // framing.
    if (!inv.segments.empty()) {
        inv.profile = kFramingProfile;
        inv.status = final_status(inv);
    }
    return inv;
}

Result<PartGeometryInventory> inventory_part_geometry(ByteView data, std::string_view source_id,
                                                      const Limits& limits) {
    PW_ASSIGN_OR_RETURN(inspect::AdmittedDocument opened, inspect::admit_document(data, source_id, limits));
    // The admitted document's compound file, opened over the same bytes, is
    // the one walked and framed: a second open would index every entry again.
    return inventory_read_part(data, opened.result, *opened.file, limits);
}

}  // namespace plenwick::part
