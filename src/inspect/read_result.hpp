// The result of reading one document: what it is (its streams and
// inventory), the candidate inventory, and for `read` the selected stored
// model with its carrier and kernel bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/json_writer.hpp"
#include "base/shared.hpp"
#include "inspect/document_inventory.hpp"
#include "inspect/geometry_inventory.hpp"
#include "inspect/model_analysis.hpp"
#include "inspect/stream_entry.hpp"
#include "solid/sab/sab_model.hpp"

namespace plenwick::inspect {

struct SelectionRequest {
    std::optional<std::string> candidate_id;
    bool require_current_state = false;
};

struct DocumentReadResult {
    SharedText source_id;  // made once per read; every Evidence of the result shares it
    std::string root_clsid;
    DocumentKind kind = DocumentKind::unknown;
    std::vector<StreamEntry> streams;
    ReadStatus status = ReadStatus::geometry_unavailable;
    std::vector<std::string> diagnostics;
    std::optional<KernelCarrier> carrier;
    std::optional<ModelAnalysis> model_analysis;
    DocumentInventory document;
    GeometryInventory geometry;
    std::optional<sab::SabModel> model;  // not serialised
    std::optional<SharedBytes> kernel_bytes;  // not serialised
};

void write_json(JsonWriter& w, const DocumentReadResult& result);

}  // namespace plenwick::inspect
