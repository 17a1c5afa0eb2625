/*
 * Builds a document inventory from a compound file's listed streams without decoding geometry.
 * `inventory_document` runs fixed steps over one shared inventory: it identifies the kind by root
 * CLSID, decodes property-set streams, settles the properties stage, pulls thumbnails out of the
 * decoded properties, reads RSeDb database headers, and then reads the segment registry, which may
 * supply or contradict the kind. A step that cannot read its input records a warning or an
 * unparsed entry, and the later steps still run. The order matters: thumbnails need property sets,
 * and the registry needs the database census and the CLSID result.
 */
#include "inspect/document_inventory.hpp"

#include <array>
#include <fmt/format.h>

#include "base/hex.hpp"
#include "base/struct_reader.hpp"
#include "storage/property/budget.hpp"
#include "storage/property/property_origin.hpp"
#include "storage/property/stream_paths.hpp"
#include "storage/property/stream_reader.hpp"
#include "storage/rse/storage_name.hpp"
#include "storage/stream_read.hpp"

namespace plenwick::inspect {

namespace {

// Pairs a root CLSID text with the document kind it names; the texts are compared exactly, so only
// this lowercase hyphenated form matches.
struct KnownClass {
    std::string_view clsid;
    DocumentKind kind;
};
constexpr std::array<KnownClass, 4> kDocumentClasses{{
    {kPartClsid, DocumentKind::part},
    {kAssemblyClsid, DocumentKind::assembly},
    {kDrawingClsid, DocumentKind::drawing},
    {kPresentationClsid, DocumentKind::presentation},
}};

// Appends a warning-severity diagnostic to the inventory, with the stream evidence when one
// applies.
void warn(DocumentInventory& inv, std::string_view code, std::string message,
          std::optional<Evidence> source = std::nullopt) {
    inv.diagnostics.push_back(new_diagnostic_owned(code, kSeverityWarning, std::move(message), std::move(source)));
}

void read_property_streams(DocumentInventory& inv, const cfb::CompoundFile& file, const SharedText& source_id,
                           const std::vector<StreamEntry>& streams, const Limits& limits) {
    // The budget is shared by every property-set stream in the loop, so decoding one stream draws
    // down what is left for the next.
    auto budget = property::PropertyBudget::from_limits(limits);
    // Running total of listed bytes already admitted. It counts a stream before its read is
    // attempted, so a stream that then fails to read still uses up its share of the limit.
    std::uint64_t admitted = 0;
    for (const StreamEntry& entry : streams) {
        if (!property::is_property_set_stream_path(entry.path)) continue;
        const Evidence whole = new_evidence(source_id, entry.path, 0, entry.bytes);
        // Every refusal before a read records the whole listed stream as unavailable with no raw
        // bytes and warns with the given text.
        auto unavailable = [&](std::string text) {
            inv.unparsed_property_streams.push_back({whole, RawStreamStatus::unavailable, std::nullopt});
            warn(inv, "property.stream_unavailable", std::move(text), whole);
        };
        // The first test keeps `admitted + entry.bytes` from wrapping before it is compared. For
        // example, with 900 bytes admitted and a limit of 1000, a 200-byte stream is refused, but
        // the loop goes on, and a later 50-byte stream is still admitted because the total was not
        // raised.
        if (entry.bytes > UINT64_MAX - admitted || admitted + entry.bytes > limits.max_property_bytes) {
            unavailable("aggregate property-stream byte limit exceeded");
            continue;
        }
        admitted += entry.bytes;
        auto bytes = read_listed_stream(file, entry, limits.max_stream_bytes);
        if (!bytes) {
            unavailable(bytes.error_text());
            continue;
        }
        // A property-set stream begins with the byte-order mark 0xFFFE followed by a 16-bit
        // version. Versions 0 and 1 go on to the parser; version 2 or higher is kept raw as
        // unsupported. A stream shorter than 4 bytes, or one without the mark, is left for the
        // parser to judge.
        if (bytes->size() >= 4 && load_u16le(bytes->data()) == 0xFFFE && load_u16le(bytes->data() + 2) > 1) {
            warn(inv, "property.profile_unsupported",
                 fmt::format("Unsupported property-set version {}", load_u16le(bytes->data() + 2)), whole);
            inv.unparsed_property_streams.push_back({whole, RawStreamStatus::unsupported, std::move(*bytes)});
            continue;
        }
        auto sets = property::read_property_set_stream(*bytes, source_id, entry.path, budget, inv.diagnostics);
        if (!sets) {
            // The raw bytes are kept so the output still carries the stream that failed to parse.
            inv.unparsed_property_streams.push_back({whole, RawStreamStatus::malformed, std::move(*bytes)});
            warn(inv, "property.stream_invalid", sets.error_text(), whole);
            continue;
        }
        for (auto& set : *sets) inv.property_sets.push_back(std::move(set));
    }
}

// Any unparsed stream makes the stage partial even if other sets decoded. If there is neither an
// unparsed stream nor a set, the stage is missing. Otherwise it is decoded only when every set is
// decoded.
void settle_properties_stage(DocumentInventory& inv) {
    PropertiesStage& stage = inv.stages.properties;
    if (!inv.unparsed_property_streams.empty()) {
        stage = PropertiesStage::partial;
    } else if (inv.property_sets.empty()) {
        stage = PropertiesStage::missing;
        inv.diagnostics.push_back(
            new_diagnostic("property.sets_missing", kSeverityInfo, "No property-set streams are present"));
    } else {
        bool all_decoded = true;
        for (const auto& set : inv.property_sets)
            all_decoded = all_decoded && set.status == property::SetStatus::decoded;
        stage = all_decoded ? PropertiesStage::decoded : PropertiesStage::partial;
    }
}

// `decode_thumbnail` yields an error, an empty value for a property that holds no thumbnail
// (skipped silently), or a thumbnail. Errors become warnings tagged with the set's format id and
// the property id.
void collect_thumbnails(DocumentInventory& inv) {
    for (const auto& set : inv.property_sets) {
        for (const auto& prop : set.properties) {
            auto thumb = thumbnail::decode_thumbnail(set.fmtid, prop);
            if (!thumb) {
                Diagnostic d = new_diagnostic("thumbnail.unsupported_or_invalid", kSeverityWarning,
                                              thumb.error_text(), prop.source);
                inv.diagnostics.push_back(property::with_property_origin(std::move(d), set.fmtid, prop.pid));
            } else if (*thumb) {
                inv.thumbnails.push_back(std::move(**thumb));
            }
        }
    }
}

// The database header as this reader knows it: 16 bytes it does not
// interpret, the schema, and for schema 31 32 more bytes, the counted UTF-16
// database name and nothing after it.
Status decode_database_header(ByteView stream, DatabaseEntry& entry) {
    // The schema is stored in the entry before it is checked, so an unsupported database still
    // reports which schema it has.
    StructReader r(stream);
    PW_TRY(r.skip_bytes(16));
    PW_ASSIGN_OR_RETURN(std::uint32_t schema, r.read_u32());
    entry.schema = schema;
    if (schema != kDatabaseSchema) {
        entry.status = DatabaseStatus::unsupported;
        return Error(fmt::format("unsupported RSeDb schema {}", schema));
    }
    PW_TRY(r.skip_bytes(32));
    PW_ASSIGN_OR_RETURN(entry.name, r.read_str16());
    // Trailing bytes after the name fail the whole header, leaving the status at its default of
    // unavailable.
    PW_TRY(r.finish_structure());
    entry.status = DatabaseStatus::decoded;
    return Ok{};
}

void census_databases(DocumentInventory& inv, const cfb::CompoundFile& file, const SharedText& source_id,
                      const std::vector<StreamEntry>& streams, const Limits& limits) {
    // Every RSeDb stream gets an entry even when it cannot be read. Its status stays at the
    // default of unavailable unless the header decodes or names another schema.
    for (const StreamEntry& stream : streams) {
        if (!rse::is_rsedb_stream_path(stream.path)) continue;
        DatabaseEntry entry;
        entry.stream = stream.path;
        entry.source = new_evidence(source_id, stream.path, 0, stream.bytes);
        auto bytes = read_listed_stream(file, stream, limits.max_stream_bytes);
        Status decoded = bytes ? decode_database_header(*bytes, entry) : Status(std::move(bytes).take_error());
        if (!decoded) warn(inv, "rse.database_unavailable", decoded.error_text(), entry.source);
        inv.databases.push_back(std::move(entry));
    }
}

// The kind the registry implies: an assembly segment outranks a B-rep segment.
std::optional<DocumentKind> registry_kind(const std::vector<rse::RegistryEntry>& entries) {
    // Two separate passes make an assembly segment win wherever it appears. A registry that lists
    // a B-rep segment before an assembly segment is still an assembly.
    for (const auto& e : entries)
        if (e.type_name == "AmDcSegmentType") return DocumentKind::assembly;
    for (const auto& e : entries)
        if (e.type_name == "PmBrepSegmentType") return DocumentKind::part;
    return std::nullopt;
}

std::vector<rse::RegistryEntry> read_registry(DocumentInventory& inv, const cfb::CompoundFile& file,
                                              const SharedText& source_id, const std::vector<StreamEntry>& streams,
                                              const Limits& limits, bool clsid_kind_found) {
    // An empty census counts as unsupported, so the registry is read only when there is at least
    // one database and every database decoded with schema 31.
    bool all_supported = !inv.databases.empty();
    for (const auto& db : inv.databases)
        all_supported = all_supported && db.status == DatabaseStatus::decoded && db.schema == kDatabaseSchema;
    if (!all_supported) {
        warn(inv, "rse.database_selection_unavailable",
             fmt::format("Registry requires every RSeDb to use the supported schema; found {} database candidates",
                         inv.databases.size()));
        return {};
    }
    inv.geometry_profile.rse_db_schema = kDatabaseSchema;

    // Evidence for the registry stream only if the listing holds it. Warnings raised before that
    // point carry no source.
    std::optional<Evidence> registry_source;
    for (const StreamEntry& s : streams)
        if (s.path == rse::kSegmentRegistryPath)
            registry_source = new_evidence(source_id, rse::kSegmentRegistryPath, 0, s.bytes);
    // The registry is read by its fixed path rather than through a listed entry. A read error
    // takes the same route as a parse error.
    auto bytes = read_stream_limited(file, rse::kSegmentRegistryPath, limits.max_stream_bytes);
    std::uint64_t unlimited_work = UINT64_MAX;
    auto entries = bytes ? rse::parse_segment_registry_entries(*bytes, unlimited_work)
                         : Result<std::vector<rse::RegistryEntry>>(std::move(bytes).take_error());
    // On failure the registry stage keeps its default of unavailable and no segments are recorded.
    if (!entries) {
        warn(inv, "rse.registry_unavailable", entries.error_text(), registry_source);
        return {};
    }

    inv.stages.registry = RegistryStage::decoded;
    for (const auto& e : *entries) {
        // Each segment's evidence spans its entry's start and end offsets within the registry
        // stream.
        inv.segments.push_back({e.name, e.type_name, format_guid(e.segment_id), e.segment_major,
                                new_evidence(source_id, rse::kSegmentRegistryPath, e.start_offset, e.end_offset)});
    }
    if (auto kind = registry_kind(*entries)) {
        DocumentIdentification& id = inv.identification;
        // Without a CLSID kind, the registry identifies the document. When the CLSID agrees with
        // the registry, the identification is left as it is, with the CLSID as basis. When they
        // disagree, the kind is reset to unknown and marked conflicting.
        if (!clsid_kind_found) {
            id.kind = *kind;
            id.status = IdentificationStatus::identified;
            id.basis = IdentificationBasis::rse_registry;
        } else if (id.kind != *kind) {
            id.kind = DocumentKind::unknown;
            id.status = IdentificationStatus::conflicting;
            warn(inv, "document.kind_conflict",
                 "Root CLSID and registry document kind disagree; geometry is not admitted", registry_source);
        }
    }
    // The registry is still returned; the warning only records that it was not tied to one
    // database.
    if (inv.databases.size() > 1) {
        warn(inv, "rse.database_binding_unresolved",
             "Multiple schema-31 databases share the registry grammar; no database or active state is selected");
    }
    return std::move(*entries);
}

}  // namespace

// For example, the part CLSID text yields `part`, while the same identifier in uppercase yields
// nothing.
std::optional<DocumentKind> kind_of_root_clsid(std::string_view clsid_text) {
    for (const auto& known : kDocumentClasses)
        if (known.clsid == clsid_text) return known.kind;
    return std::nullopt;
}

InventoryOutcome inventory_document(const cfb::CompoundFile& file, const SharedText& source_id,
                                    std::string_view root_clsid, const std::vector<StreamEntry>& streams,
                                    const Limits& limits) {
    InventoryOutcome out;
    DocumentInventory& inv = out.inventory;
    inv.identification.root_clsid = std::string(root_clsid);
    // This result is kept so `read_registry` can tell a CLSID-based identification apart from one
    // it makes itself.
    const auto clsid_kind = kind_of_root_clsid(root_clsid);
    if (clsid_kind) {
        inv.identification.kind = *clsid_kind;
        inv.identification.status = IdentificationStatus::identified;
        inv.identification.basis = IdentificationBasis::observed_root_clsid;
    }
    read_property_streams(inv, file, source_id, streams, limits);
    settle_properties_stage(inv);
    collect_thumbnails(inv);
    census_databases(inv, file, source_id, streams, limits);
    out.registry = read_registry(inv, file, source_id, streams, limits, clsid_kind.has_value());
    // Copied only after the registry step, because that step can identify the kind or mark it
    // conflicting.
    inv.stages.identification = inv.identification.status;
    // Appended on every call, whatever the earlier steps found.
    inv.diagnostics.push_back(new_diagnostic(
        "document.state_unresolved", kSeverityInfo,
        "Properties are stored observations. Effective Model State values and all-state inheritance have not "
        "been established"));
    return out;
}

}  // namespace plenwick::inspect
