// A topology walk over a decoded model: a census of its entities and, per
// body, what the walk from the body reached under one shared visit budget.
// What the walk cannot follow (raw entities, null required references) is
// listed, never guessed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.hpp"
#include "solid/sab/sab_model.hpp"

namespace plenwick::inspect {

struct EntitySpan {
    SharedText source_id;  // the span's source-domain text, shared with the model
    std::uint64_t start_offset = 0;
    std::uint64_t end_offset = 0;
    bool operator==(const EntitySpan&) const = default;
};

struct UnresolvedGeometry {
    std::uint64_t entity_index = 0;
    std::string type_name;
    std::optional<EntitySpan> source;
    bool operator==(const UnresolvedGeometry&) const = default;
};

struct NullGeometryReference {
    std::uint64_t entity_index = 0;
    std::string field;
    bool operator==(const NullGeometryReference&) const = default;
};

struct BodyAnalysis {
    std::uint64_t body_index = 0;
    std::uint64_t visited_entities = 0;
    bool complete_traversal = true;
    std::vector<UnresolvedGeometry> unresolved_geometry;
    std::vector<NullGeometryReference> null_geometry_references;
};

struct ModelAnalysis {
    std::uint64_t active_records = 0;
    std::uint64_t typed_records = 0;
    std::map<std::string, std::uint64_t> raw_types;  // byte order of the names
    bool opaque_history = false;
    bool complete_traversal = true;
    std::vector<BodyAnalysis> bodies;
};

// Never fails; at most `visit_budget` entity visits for the whole model.
ModelAnalysis analyze_model(const sab::SabModel& model, std::uint64_t visit_budget);

void write_json(JsonWriter& w, const EntitySpan& span);
void write_json(JsonWriter& w, const UnresolvedGeometry& unresolved);
void write_json(JsonWriter& w, const NullGeometryReference& reference);
void write_json(JsonWriter& w, const BodyAnalysis& body);
void write_json(JsonWriter& w, const ModelAnalysis& analysis);

}  // namespace plenwick::inspect
