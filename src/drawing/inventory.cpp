/*
 * Builds the inventory of a drawing document. The document is admitted and identified, the sizes
 * of its RSe streams are checked, and exactly one decoded database must be present. The revision
 * table, the segment registry and the Meta streams are then read, each segment is framed, and the
 * leftover streams are listed. All steps share one `InventoryState`, which indexes the listed
 * streams, caches evidence origins and carries the budgets; the registry must be read before Meta
 * streams are bound, because binding looks up owners in it. A step that cannot go on becomes one
 * warning in an inventory that is still returned.
 */
#include "drawing/inventory.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/digest.hpp"
#include "drawing/inventory_state.hpp"
#include "inspect/read_document.hpp"
#include "storage/rse/meta_stream.hpp"
#include "storage/rse/registry.hpp"
#include "storage/rse/storage_name.hpp"
#include "storage/stream_read.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::drawing {

namespace {

using detail::InventoryState;
using detail::warning;

inline constexpr std::string_view kDocumentKindCode = "drawing.document_kind";
inline constexpr std::string_view kDocumentKindMessage = "identified IDW document required";
inline constexpr std::string_view kAmbiguousOwnerCode = "drawing.ambiguous_owner";
inline constexpr std::string_view kNoDatabaseMessage =
    "requires exactly one decoded schema-31 database; no database selected";
inline constexpr std::string_view kRevisionsUnavailableCode = "drawing.revisions_unavailable";
inline constexpr std::string_view kMetaIdentityUnavailableCode = "drawing.meta_identity_unavailable";
inline constexpr std::string_view kInventoryUnavailableCode = "drawing.inventory_unavailable";
inline constexpr std::string_view kAggregateEncodedLimit = "drawing aggregate encoded byte limit exceeded";
inline constexpr std::string_view kStreamByteLimit = "drawing RSe stream byte limit exceeded: {}";

inline constexpr std::string_view kTemplatesDirectory = "/RSeStorage/Templates";
inline constexpr std::string_view kDocumentDirectory = "/RSeStorage";
inline constexpr std::string_view kTemplatesPrefix = "/RSeStorage/Templates/";
// Embedded picture files: the image reader bounds each one itself and an
// oversized one makes only that picture unavailable.
inline constexpr std::string_view kEmbeddedFilesPrefix = "/RSeStorage/RefdFiles/";

// Every byte check, Meta scan and unframed listing below covers only the streams this accepts.
bool under_rse_storage(std::string_view path) {
    return path.size() >= rse::kRseStorage.size() && path.starts_with(rse::kRseStorage);
}

// A step that stops the inventory: its text becomes the one
// "drawing.inventory_unavailable" warning and the inventory is finished.
struct Stop {
    std::string text;
};

// Adds each RSe stream's listed size to `encoded_bytes` and stops when the sum wraps around or
// passes the file limit. For example, with max_file_bytes 100, 90 bytes already counted and a
// 20-byte stream, the sum 110 stops the scan. Embedded picture files count toward the total but
// skip the per-stream limit. The total is stored before the per-stream test, so a stream stopped
// by that test is still counted.
std::optional<Stop> check_stream_budget(InventoryState& s, const std::vector<inspect::StreamEntry>& streams) {
    for (const auto& stream : streams) {
        if (!under_rse_storage(stream.path)) continue;
        const std::uint64_t sum = s.inventory.encoded_bytes + stream.bytes;
        // `sum < encoded_bytes` holds only when the unsigned addition wrapped around.
        if (sum < s.inventory.encoded_bytes || sum > s.limits.max_file_bytes)
            return Stop{std::string(kAggregateEncodedLimit)};
        s.inventory.encoded_bytes = sum;
        if (stream.bytes > s.budget.max_stream_bytes && !stream.path.starts_with(kEmbeddedFilesPrefix))
            return Stop{fmt::format(fmt::runtime(kStreamByteLimit), stream.path)};
    }
    return std::nullopt;
}

// True only for exactly one database whose schema equals the expected one and whose status is
// decoded. Anything else leaves the owner of the RSe streams unresolved.
bool single_drawing_database(const inspect::DocumentInventory& document) {
    if (document.databases.size() != 1) return false;
    const auto& db = document.databases.front();
    return db.schema && *db.schema == inspect::kDatabaseSchema && db.status == inspect::DatabaseStatus::decoded;
}

// An optional step. An unlisted revision table leaves `revisions` untouched with no warning. A
// read or parse failure becomes a warning pinned to the whole stream, never a stop.
void read_revisions(InventoryState& s) {
    const std::string_view path = rse::kRevisionTablePath;
    const auto listed = s.listed(path);
    if (!listed) return;
    auto bytes = read_stream_limited(s.file, path, s.budget.max_stream_bytes);
    SpanEvidence whole = s.listed_span(*listed);
    if (bytes.ok()) {
        auto table = read_revision_table(*bytes, whole, s.budget.work);
        if (table.ok()) {
            s.inventory.revisions = std::move(*table);
            return;
        }
        s.inventory.diagnostics.push_back(warning(kRevisionsUnavailableCode, table.error_text(), &whole));
        return;
    }
    s.inventory.diagnostics.push_back(warning(kRevisionsUnavailableCode, bytes.error_text(), &whole));
}

// The registry is required, and failing to read or parse it stops the inventory. On success, one
// segment is made per entry in registry order. Its `registry_index` points back at the entry, and
// its source spans the entry's bytes in the registry stream.
std::optional<Stop> read_registry(InventoryState& s) {
    const std::string_view path = rse::kSegmentRegistryPath;
    auto bytes = read_stream_limited(s.file, path, s.budget.max_stream_bytes);
    if (!bytes) return Stop{bytes.error_text()};
    auto entries = rse::parse_segment_registry_entries(*bytes, s.budget.work);
    if (!entries) return Stop{entries.error_text()};
    s.registry_entries = std::move(*entries);
    // Built from the entries after they are stored in the state, not from the moved-from local.
    s.registry = rse::RegistryIndex(s.registry_entries);
    s.inventory.segments.reserve(s.registry_entries.size());
    for (std::size_t i = 0; i < s.registry_entries.size(); ++i) {
        const rse::RegistryEntry& e = s.registry_entries[i];
        DrawingSegment segment;
        segment.name = e.name;
        segment.kind = e.type_name;
        segment.id = e.segment_id;
        segment.source = s.span(path, kCfbStream, e.start_offset, e.end_offset);
        segment.major = e.segment_major;
        segment.registry_index = i;
        s.inventory.segments.push_back(std::move(segment));
    }
    return std::nullopt;
}

// Binds one document-namespace Meta stream to the registry by the segment id
// of its plain header; the bytes are kept for framing.
Status bind_meta_identity(InventoryState& s, MetaStreamEntry& entry, Bytes bytes) {
    // A header that cannot be probed fails the binding and leaves this stream's byte slot empty.
    PW_ASSIGN_OR_RETURN(rse::MetaIdentity identity, rse::probe_meta_header(bytes));
    entry.segment_id = identity.segment_id;
    entry.display_name = std::move(identity.display_name);
    const auto owners = s.registry.owners(identity.segment_id);
    entry.registry_indices.assign(owners.begin(), owners.end());
    // Several registry entries may share one segment id. An id with no owner still yields an
    // entry, marked unbound.
    entry.binding = entry.registry_indices.empty() ? MetaBinding::unbound : MetaBinding::identified;
    // Records the position this entry will take, because the caller pushes it right after binding.
    s.metas_by_id[identity.segment_id].push_back(s.inventory.meta_streams.size());
    // Fills the empty slot the caller added for this stream, keeping `meta_bytes` parallel to
    // `meta_streams`.
    s.meta_bytes.back() = std::move(bytes);
    return Ok{};
}

// The name of a Meta stream under "/RSeStorage", or empty.
std::string_view meta_stream_name(std::string_view path) {
    // For example, "/RSeStorage/M12" gives "M12", while "/RSeStorage/M" is too short and gives
    // empty. A path that passes the prefix test holds a '/', so rfind finds one.
    if (!under_rse_storage(path)) return {};
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return name.size() >= 2 && name.front() == 'M' ? name : std::string_view{};
}

// Walks the streams in listed order. Each Meta stream costs one unit of work, and running out
// stops the inventory. Only streams directly under the document directory are read and bound;
// template and other directories are marked opaque without being read. A read or binding failure
// adds a warning and marks identity incomplete, but the entry is still kept.
std::optional<Stop> scan_meta_streams(InventoryState& s, const std::vector<inspect::StreamEntry>& streams) {
    // Each Meta stream adds one entry and at most one diagnostic: room for
    // them is made once instead of by repeated growth.
    const auto metas = static_cast<std::size_t>(std::count_if(
        streams.begin(), streams.end(), [](const auto& stream) { return !meta_stream_name(stream.path).empty(); }));
    s.inventory.meta_streams.reserve(metas);
    s.meta_bytes.reserve(metas);
    s.inventory.diagnostics.reserve(s.inventory.diagnostics.size() + metas);
    std::string bulk_path;  // reused: one buffer for every Meta stream's partner
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const inspect::StreamEntry& stream = streams[i];
        const std::string_view name = meta_stream_name(stream.path);
        if (name.empty()) continue;
        const std::string_view directory = std::string_view(stream.path).substr(0, stream.path.size() - name.size() - 1);
        if (auto charged = charge_work(s.budget.work, 1); !charged) return Stop{charged.error_text()};

        MetaStreamEntry entry;
        entry.source = s.listed_span(i);
        entry.namespace_ = directory == kTemplatesDirectory   ? MetaNamespace::template_
                           : directory == kDocumentDirectory ? MetaNamespace::document
                                                             : MetaNamespace::other;
        // The partner bulk stream sits in the same directory with the leading 'M' replaced by 'B',
        // so "/RSeStorage/M12" pairs with "/RSeStorage/B12". A partner that is not listed leaves
        // `bulk_source` unset.
        bulk_path.assign(directory).append("/B").append(name.substr(1));
        if (const auto bulk = s.listed(bulk_path)) entry.bulk_source = s.listed_span(*bulk);
        // A slot is added for every Meta stream, read or not, so indices into `meta_bytes` match
        // indices into `meta_streams`.
        s.meta_bytes.emplace_back();
        if (entry.namespace_ != MetaNamespace::document) {
            entry.binding = MetaBinding::opaque_namespace;
        } else {
            auto bytes = inspect::read_listed_stream(s.file, stream, s.budget.max_stream_bytes);
            Status bound = bytes.ok() ? bind_meta_identity(s, entry, std::move(*bytes)) : Status(bytes.error());
            if (!bound) {
                s.inventory.diagnostics.push_back(
                    warning(kMetaIdentityUnavailableCode, bound.error_text(), &entry.source));
                s.identity_complete = false;
            }
        }
        s.inventory.meta_streams.push_back(std::move(entry));
    }
    return std::nullopt;
}

// Lists the RSe streams that are not marked framed, except the registry and the database stream.
// `front()` relies on the single-database check having passed earlier.
void list_unframed_streams(InventoryState& s, const std::vector<inspect::StreamEntry>& streams) {
    const std::string_view database = s.inventory.document.databases.front().stream;
    s.inventory.unframed_streams.reserve(static_cast<std::size_t>(std::count_if(
        streams.begin(), streams.end(), [](const auto& stream) { return under_rse_storage(stream.path); })));
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const inspect::StreamEntry& stream = streams[i];
        if (!under_rse_storage(stream.path) || s.framed[i] ||
            stream.path == rse::kSegmentRegistryPath || stream.path == database)
            continue;
        // Template streams get their own reason, and all other streams are reported as not framed.
        const SpanReason reason = std::string_view(stream.path).starts_with(kTemplatesPrefix)
                                      ? SpanReason::template_not_admitted
                                      : SpanReason::stream_not_framed;
        s.inventory.unframed_streams.push_back({s.listed_span(i), reason});
    }
}

// Each consumption figure is the limit minus what remains of its budget. The status is
// identity_only when no segment is framed, including when there are no segments at all. It is
// partial when there is any diagnostic or any unframed segment, and framed_subset otherwise.
void finish(InventoryState& s, const DrawingLimits& drawing_limits) {
    DrawingInventory& inv = s.inventory;
    inv.records_consumed = s.limits.max_records - s.budget.work;
    inv.field_values_consumed = drawing_limits.max_field_values - s.field_values;
    inv.inflated_bytes_consumed = s.limits.max_total_inflated_bytes - s.budget.inflation;
    std::size_t framed = 0;
    for (const auto& segment : inv.segments) framed += segment.status == SegmentStatus::framed;
    if (framed == 0) {
        inv.status = InventoryStatus::identity_only;
    } else if (!inv.diagnostics.empty() || framed != inv.segments.size()) {
        inv.status = InventoryStatus::partial;
    } else {
        inv.status = InventoryStatus::framed_subset;
    }
}

}  // namespace

namespace detail {

// Must run before `listed`, `mark_framed` or any origin call. It keeps a pointer to `list`, so the
// list must outlive its use. It hashes every path into slots whose collisions are settled by
// comparing full paths. It also sizes the lazily filled origin slots and the framed flags to the
// list.
void InventoryState::list_streams(const std::vector<inspect::StreamEntry>& list) {
    streams = &list;
    stream_index.reset(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        stream_index.insert(text_hash(list[i].path), static_cast<std::uint32_t>(i),
                            [&](std::uint32_t at) { return list[at].path == list[i].path; });
    listed_origins = std::make_shared<std::vector<std::optional<EvidenceOrigin>>>(list.size());
    framed.assign(list.size(), false);
}

std::optional<std::size_t> InventoryState::listed(std::string_view path) const {
    const std::uint32_t at =
        stream_index.find(text_hash(path), [&](std::uint32_t i) { return (*streams)[i].path == path; });
    // The hash look-up is confirmed by a full path comparison, and kNone means the path is not
    // listed.
    return at == HashSlots::kNone ? std::nullopt : std::optional<std::size_t>(at);
}

void InventoryState::mark_framed(std::string_view stream) {
    // Paths that are not in the listing are ignored.
    if (const auto at = listed(stream)) framed[*at] = true;
}

// The origin is made on first request for a listed stream and reused after that.
OriginRef InventoryState::listed_origin(std::size_t index) {
    std::optional<EvidenceOrigin>& slot = (*listed_origins)[index];
    if (!slot) slot = EvidenceOrigin{inventory.source_id, (*streams)[index].path, kCfbStream};
    return OriginRef(listed_origins, &*slot);
}

// Listed streams in the CFB domain use their per-listing slot. All other requests are cached by
// stream name, with inflated streams in one table and the rest in another, so a repeated request
// returns the cached origin.
OriginRef InventoryState::origin(std::string_view stream, std::string_view domain) {
    if (domain == kCfbStream)
        if (const auto at = listed(stream)) return listed_origin(*at);
    auto& table = domain == kInflatedStream ? inflated_origins : cfb_origins;
    if (auto found = table.find(stream); found != table.end()) return found->second;
    OriginRef made = make_origin(inventory.source_id, stream, domain);
    table.emplace(made->stream, made);
    return made;
}

// Evidence is materialized only when a source span is given, so a null source gives a warning with
// no evidence.
Diagnostic warning(std::string_view code, std::string message, const SpanEvidence* source) {
    std::optional<Evidence> evidence;
    if (source) evidence = source->materialize();
    return new_diagnostic_owned(code, kSeverityWarning, std::move(message), std::move(evidence));
}

}  // namespace detail

// Returns an error only for invalid drawing limits or a failed admission. Every later problem
// becomes a warning in the returned inventory.
Result<DrawingInventory> inventory_drawing(ByteView data, std::string_view source_id, const Limits& limits,
                                           const DrawingLimits& drawing_limits) {
    PW_TRY(validate_drawing_limits(drawing_limits));
    PW_ASSIGN_OR_RETURN(inspect::AdmittedDocument admitted, inspect::admit_document(data, source_id, limits));

    DrawingInventory inv;
    inv.source_id = admitted.result.source_id;
    inv.source_sha256 = sha256_hex(data);
    inv.document = std::move(admitted.result.document);
    const std::vector<inspect::StreamEntry>& streams = admitted.result.streams;

    const auto& identification = inv.document.identification;
    // A document that is not a drawing, or whose identification conflicts, returns at once with
    // one warning. `finish` is skipped, so neither status nor consumption is set.
    if (identification.kind != inspect::DocumentKind::drawing ||
        identification.status == inspect::IdentificationStatus::conflicting) {
        inv.diagnostics.push_back(warning(kDocumentKindCode, std::string(kDocumentKindMessage), nullptr));
        return inv;
    }

    // The admitted document's compound file serves as the reopened one: it
    // was opened over the same bytes and read nothing the steps below change.
    InventoryState s{limits, *admitted.file, inv};
    // Field values count down from the drawing limit, and `finish` reports how many were spent.
    s.field_values = drawing_limits.max_field_values;
    s.list_streams(streams);

    std::optional<Stop> stop = check_stream_budget(s, streams);
    // The database check runs only when the byte check passed. Without a single database, every
    // RSe stream is reported unframed with an unresolved owner and nothing more is read.
    if (!stop && !single_drawing_database(inv.document)) {
        inv.diagnostics.push_back(warning(kAmbiguousOwnerCode, std::string(kNoDatabaseMessage), nullptr));
        for (std::size_t i = 0; i < streams.size(); ++i)
            if (under_rse_storage(streams[i].path))
                inv.unframed_streams.push_back({s.listed_span(i), SpanReason::database_owner_unresolved});
        finish(s, drawing_limits);
        return inv;
    }
    // Revisions are read before the registry, and a revision failure never stops the steps that
    // follow.
    if (!stop) {
        read_revisions(s);
        stop = read_registry(s);
    }
    if (!stop) stop = scan_meta_streams(s, streams);
    // Any stop skips framing and the unframed listing, leaving one inventory_unavailable warning.
    // Segments already made from the registry stay in the inventory.
    if (stop) {
        inv.diagnostics.push_back(warning(kInventoryUnavailableCode, std::move(stop->text), nullptr));
    } else {
        // Framing runs before `list_unframed_streams`, which skips every stream whose framed flag
        // is set.
        for (DrawingSegment& segment : inv.segments) detail::frame_segment(s, segment);
        list_unframed_streams(s, streams);
    }
    finish(s, drawing_limits);
    return inv;
}

}  // namespace plenwick::drawing
