// Assembly documents for tests, benchmarks and the demo: /UFRxDoc, the
// identity segment ("AmDcSegmentType") with its occurrence identity records
// and the placement segment ("AmGRxSegmentType") with its placement records
// and compact transforms, in a compound file with one schema-31 database.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/placement.hpp"
#include "base/struct_reader.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "support/document_builder.hpp"
#include "support/rse_builder.hpp"
#include "support/ufrx_builder.hpp"

namespace plenwick::testkit::assembly {

// Stored class GUIDs of the record classes.
GuidBytes identity_class();
GuidBytes placement_class();      // b9d0d007-...
GuidBytes placement_class_alt();  // ca7163a2-...

struct IdentityRecordLayout {
    std::uint32_t occurrence_id = 1;
    std::uint32_t header_value = 0;
    std::uint16_t header_id = 0;
    std::uint32_t next_reference = 0;
    std::uint32_t flags = 0;
    std::uint32_t header_extension = 0;
    std::uint32_t owner_reference = 0;
    std::uint32_t node_index = 0;
    std::array<std::uint32_t, 2> state{};
    std::array<std::uint32_t, 3> constants = {plenwick::rse::kCountedListMarker, 0,
                                              plenwick::rse::kCountedListMarker};  // around ordinal_key
    std::uint32_t ordinal_key = 0;
    std::optional<std::uint32_t> related_count;  // default: related_references' size
    std::array<std::uint32_t, 2> related_metadata{};
    std::vector<std::uint32_t> related_references;
    std::uint32_t child_reference = 0;
    std::uint16_t trailer_word = 0x0200;
    std::u16string label = u"DCx";
    std::uint16_t final_word = 1;
    Bytes extra;  // after the record
};

// A matrix stored as the compact transform would store it: unit and zero
// elements by mask, the rest as doubles; `prefix` writes the u32 515 first.
struct CompactTransformLayout {
    PlacementMatrix matrix = PlacementMatrix::identity();
    bool prefix = false;
    // Overrides of the masks computed from the matrix (then the stored
    // doubles follow the given masks, taken from the matrix).
    std::optional<std::uint16_t> unit_mask;
    std::optional<std::uint16_t> sign_zero_mask;
};
Bytes compact_transform(const CompactTransformLayout& layout);

struct PlacementRecordLayout {
    std::uint32_t occurrence_id = 1;
    std::uint32_t first_word = 0;
    std::uint16_t header_id = 0;
    std::uint32_t owner_reference = 0;
    std::uint32_t attribute_reference = 0;
    std::uint8_t state = 0;
    CompactTransformLayout transform;
    std::uint8_t branch = 0;
    std::uint8_t graphics_state = 0;
    std::u16string label = u"GRx";
    std::uint16_t final_word = 1;
    std::uint32_t graphics_index = 0;
    std::uint32_t object_reference = 0;
    std::optional<std::uint32_t> repeated_occurrence_id;  // default: occurrence_id
    Bytes suffix;
};

Bytes identity_record(const IdentityRecordLayout& layout);
Bytes placement_record(const PlacementRecordLayout& layout);

// A segment of `type_name` whose type table holds `classes` and whose
// records are (class index, payload) pairs.
rse::SegmentLayout record_segment(std::string name, std::string type_name, std::uint8_t id_seed,
                                std::vector<GuidBytes> classes,
                                const std::vector<std::pair<std::uint8_t, Bytes>>& records);

struct AssemblyLayout {
    ufrx::UfrxLayout ufrx = ufrx::assembly_ufrx(2);
    std::vector<IdentityRecordLayout> identities;
    std::vector<PlacementRecordLayout> placements;
    DocumentKind kind = DocumentKind::assembly;
    std::vector<DatabaseLayout> databases = {DatabaseLayout{.name = u"Assembly1"}};
    // Replace the two record segments when set.
    std::optional<std::vector<rse::SegmentLayout>> segments;
    bool ufrx_stream = true;
    std::vector<std::pair<std::string, Bytes>> extra_streams;
};

// The identity and placement segments of a layout's records.
std::vector<rse::SegmentLayout> record_segments(const std::vector<IdentityRecordLayout>& identities,
                                              const std::vector<PlacementRecordLayout>& placements);

// An assembly of `n` occurrences of one part, each bound to one identity and
// one placement record; occurrence i sits translated by (i, 2i, -i) cm and
// every third is turned a quarter about z.
AssemblyLayout placed_assembly(std::uint32_t n);

// A part whose /UFRxDoc holds its identity.
DocumentLayout part_with_ufrx();

Bytes build_assembly(const AssemblyLayout& layout);

}  // namespace plenwick::testkit::assembly
