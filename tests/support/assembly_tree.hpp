// Documents of an assembly tree on disk, for the resolver's tests and
// benchmark: parts that carry only their identity, and assemblies whose
// every occurrence is bound to its reference, identity record and placement
// record, so that a tree of them resolves end to end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/placement.hpp"

namespace plenwick::testkit::assembly {

struct TreeReference {
    std::u16string saved_path;
    std::string document_id;  // GUID text of the document it saved
    std::uint32_t reference_id = 1;
};

struct TreeOccurrence {
    std::uint32_t occurrence_id = 1;
    std::uint32_t reference_id = 1;
    PlacementMatrix transform_cm = PlacementMatrix::identity();
};

struct TreeDocument {
    bool assembly = false;
    std::string document_id;  // GUID text
    std::vector<TreeReference> references;
    std::vector<TreeOccurrence> occurrences;
};

Bytes build_tree_document(const TreeDocument& layout);

// The same from a JSON object: {"assembly": bool, "document_id": text,
// "references": [{"saved_path", "document_id", "reference_id"}],
// "occurrences": [{"occurrence_id", "reference_id", "transform_cm": 16
// numbers, row by row}]}; members left out take the defaults above.
Bytes build_tree_document_json(std::string_view json);

}  // namespace plenwick::testkit::assembly
