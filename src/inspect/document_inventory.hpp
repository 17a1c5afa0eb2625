// What an admitted document is and holds, without decoding geometry: its
// kind, property sets, thumbnails, database headers and registry segments,
// seven stage words and the geometry profile later steps complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.hpp"
#include "base/json_writer.hpp"
#include "base/limits.hpp"
#include "cfb/compound_file.hpp"
#include "inspect/status_words.hpp"
#include "inspect/stream_entry.hpp"
#include "storage/property/property_set.hpp"
#include "storage/rse/registry.hpp"
#include "storage/thumbnail/thumbnail.hpp"

namespace plenwick::inspect {

// Root class identifiers of the four document kinds, in text form.
inline constexpr std::string_view kPartClsid = "4d29b490-49b2-11d0-93c3-7e0706000000";
inline constexpr std::string_view kAssemblyClsid = "e60f81e1-49b3-11d0-93c3-7e0706000000";
inline constexpr std::string_view kDrawingClsid = "bbf9fdf1-52dc-11d0-8c04-0800090be8ec";
inline constexpr std::string_view kPresentationClsid = "76283a80-50dd-11d3-a7e3-00c04f79d7bc";
// The one database header schema read (and written).
inline constexpr std::uint32_t kDatabaseSchema = 31;

struct DocumentIdentification {
    DocumentKind kind = DocumentKind::unknown;
    IdentificationStatus status = IdentificationStatus::unknown;
    IdentificationBasis basis = IdentificationBasis::unresolved;
    std::string root_clsid;
};

struct DatabaseEntry {
    std::string stream;
    std::optional<std::uint32_t> schema;
    DatabaseStatus status = DatabaseStatus::unavailable;
    std::optional<std::string> name;
    Evidence source;
};

struct SegmentEntry {
    std::string name;
    std::string kind;  // the registry type name
    std::string id;
    std::uint8_t major = 0;
    Evidence source;
};

struct RawPropertyStream {
    Evidence source;
    RawStreamStatus status = RawStreamStatus::unavailable;
    std::optional<Bytes> raw_data;
};

struct StageStatuses {
    IdentificationStatus identification = IdentificationStatus::unknown;
    PropertiesStage properties = PropertiesStage::missing;
    RegistryStage registry = RegistryStage::unavailable;
    GeometryStage geometry = GeometryStage::not_attempted;
    ConversionStage conversion = ConversionStage::not_attempted;
    StateStage state = StateStage::unresolved;
    ReferencesStage references = ReferencesStage::not_decoded;
};

struct DocumentInventory {
    std::uint32_t api_version = 1;
    DocumentIdentification identification;
    std::vector<DatabaseEntry> databases;
    std::vector<SegmentEntry> segments;
    std::vector<property::PropertySet> property_sets;
    std::vector<RawPropertyStream> unparsed_property_streams;
    std::vector<thumbnail::Thumbnail> thumbnails;
    std::vector<Diagnostic> diagnostics;
    StageStatuses stages;
    GeometryProfile geometry_profile;
};

struct InventoryOutcome {
    DocumentInventory inventory;
    // The decoded registry's entries; empty when the registry was not decoded.
    std::vector<rse::RegistryEntry> registry;
};

// The kind a root CLSID text names, if it is one of the four document classes.
std::optional<DocumentKind> kind_of_root_clsid(std::string_view clsid_text);

// Never fails: everything that cannot be read is recorded with a warning.
InventoryOutcome inventory_document(const cfb::CompoundFile& file, const SharedText& source_id,
                                    std::string_view root_clsid, const std::vector<StreamEntry>& streams,
                                    const Limits& limits);

void write_json(JsonWriter& w, const DocumentInventory& inventory);

}  // namespace plenwick::inspect
