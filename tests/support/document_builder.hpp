// Whole documents for reader tests and the demo: a compound file with the
// root class of a document kind, property sets (titles, part number, a PNG
// thumbnail), database headers, and a segment database.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/guid.hpp"
#include "cfb/compound_file.hpp"
#include "storage/rse/storage_name.hpp"
#include "support/kernel_builder.hpp"
#include "support/rse_builder.hpp"

namespace plenwick::testkit {

enum class DocumentKind { part, assembly, drawing, presentation, other };

// The root class identifier of a kind (stored bytes); `other` is the nil CLSID.
GuidBytes document_clsid(DocumentKind kind);

struct DatabaseLayout {
    std::string path = std::string(plenwick::rse::kDatabaseHeaderPath);
    std::uint32_t schema = 31;
    std::u16string name = u"Part1";
};

// The 56 + 2n-byte database header: 16 uninterpreted bytes, the schema, and
// for schema 31 32 more bytes and the counted UTF-16 name.
Bytes database_header(const DatabaseLayout& layout);

struct DocumentProperties {
    std::string title = "Bracket";
    std::string author = "plenwick";
    std::string part_number = "BR-0001";
    bool thumbnail = true;
};

struct DocumentLayout {
    DocumentKind kind = DocumentKind::part;
    std::optional<GuidBytes> root_clsid;  // overrides the kind's class
    std::optional<DocumentProperties> properties = DocumentProperties{};
    std::vector<DatabaseLayout> databases = {DatabaseLayout{}};
    bool registry = true;
    // The kind's usual segments when empty.
    std::vector<rse::SegmentLayout> segments;
    // For a part with the usual segments: its B-rep segment, with kernel carriers.
    std::optional<BrepSegmentLayout> brep;
    std::vector<std::pair<std::string, Bytes>> extra_streams;
    // Paths of built streams left out (extra streams are always written).
    std::vector<std::string> omitted_streams;
    cfb::Version cfb_version = cfb::Version::v3;
};

// The segments a document of this kind usually lists first; a part's B-rep
// segment is `brep` when given (an empty one otherwise).
std::vector<rse::SegmentLayout> default_segments(DocumentKind kind, const std::optional<BrepSegmentLayout>& brep = {});

// A part whose B-rep segment (of `major`) holds these carriers.
DocumentLayout kernel_part(std::vector<CarrierLayout> carriers, std::uint8_t major = 31);

// The property-set streams of a document: the summary information (title,
// author), the design tracking set (part number) and the thumbnail set.
std::vector<std::pair<std::string, Bytes>> property_streams(const DocumentProperties& properties);

Bytes build_document(const DocumentLayout& layout);

}  // namespace plenwick::testkit
