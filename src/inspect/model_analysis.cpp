/*
 * Counts a decoded model's entities and walks the topology reachable from each body entity. census
 * classifies every entity once. BodyWalker then runs a depth-first walk per body, following the
 * references WalkTable lists for each kind and recording the raw entities it reaches and the
 * required references that are null. One walker serves all bodies, so its visit budget and visited
 * table are shared: once the budget is spent, the current walk and every later walk stop
 * incomplete. analyze_model walks bodies in entity-index order, so earlier bodies draw on the
 * budget first.
 */
#include "inspect/model_analysis.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <tuple>

#include "solid/sab/record_names.hpp"

namespace plenwick::inspect {

namespace {

// One reference the body walk follows; `required` ones are reported when null.
struct WalkReference {
    std::string_view field;
    bool required;
    std::int64_t value;
};

// Four is the longest reference list in WalkTable, the Shell entry.
constexpr std::size_t kMaxWalkReferences = 4;
struct WalkReferences {
    std::array<WalkReference, kMaxWalkReferences> items{};
    std::size_t count = 0;
    std::span<const WalkReference> view() const { return {items.data(), count}; }
};

template <class... R>
WalkReferences refs(R... r) {
    // count is the number of arguments; unused array slots stay value-initialized and fall outside
    // view().
    return WalkReferences{{WalkReference(r)...}, sizeof...(R)};
}

// The walk table: the references followed per kind, in order.
struct WalkTable {
    WalkReferences operator()(const sab::Body& e) const {
        return refs(WalkReference{"lump", false, e.lump}, WalkReference{"wire", false, e.wire},
                    WalkReference{"transform", false, e.transform});
    }
    WalkReferences operator()(const sab::Lump& e) const {
        return refs(WalkReference{"next_lump", false, e.next_lump}, WalkReference{"shell", true, e.shell});
    }
    WalkReferences operator()(const sab::Shell& e) const {
        return refs(WalkReference{"next_shell", false, e.next_shell}, WalkReference{"subshell", false, e.subshell},
                    WalkReference{"face", false, e.face}, WalkReference{"wire", false, e.wire});
    }
    WalkReferences operator()(const sab::Face& e) const {
        return refs(WalkReference{"next_face", false, e.next_face}, WalkReference{"loop", false, e.loop},
                    WalkReference{"surface", true, e.surface});
    }
    WalkReferences operator()(const sab::Loop& e) const {
        return refs(WalkReference{"next_loop", false, e.next_loop}, WalkReference{"coedge", true, e.coedge});
    }
    WalkReferences operator()(const sab::Coedge& e) const {
        return refs(WalkReference{"next_coedge", true, e.next_coedge}, WalkReference{"edge", true, e.edge},
                    WalkReference{"pcurve", false, e.pcurve});
    }
    WalkReferences operator()(const sab::Edge& e) const {
        return refs(WalkReference{"start_vertex", false, e.start_vertex},
                    WalkReference{"end_vertex", false, e.end_vertex}, WalkReference{"curve", true, e.curve});
    }
    WalkReferences operator()(const sab::Vertex& e) const { return refs(WalkReference{"point", true, e.point}); }
    // Kinds without an entry follow no references, so the walk treats them as leaves.
    template <class Other>
    WalkReferences operator()(const Other&) const {
        return {};
    }
};

void census(const sab::SabModel& model, ModelAnalysis& out) {
    for (const sab::SabEntity& e : model.entities) {
        // Opaque history records only set the flag; they are not counted as active, typed or raw.
        if (e.common.type_name == sab::kOpaqueHistoryRecord) {
            out.opaque_history = true;
            continue;
        }
        ++out.active_records;
        // Every active record is either typed or raw, so active_records equals typed_records plus
        // the sum of raw_types.
        if (sab::is_raw(e)) ++out.raw_types[e.common.type_name];
        else ++out.typed_records;
    }
}

std::optional<EntitySpan> span_of(const sab::SabEntity& e) {
    const auto& span = e.common.source_span;
    if (!span) return std::nullopt;
    return EntitySpan{span->domain, span->start, span->end};
}

class BodyWalker {
public:
    BodyWalker(const sab::SabModel& model, std::uint64_t budget)
        : entities_(model.entities), visited_by_(model.entities.size(), kNever), budget_(budget) {}

    BodyAnalysis walk(std::uint64_t body_index) {
        BodyAnalysis body;
        body.body_index = body_index;
        const std::uint64_t walk_id = body_index;
        // The stack restarts from the body alone; an entity may be pushed several times and is
        // skipped when popped again.
        stack_.assign(1, body_index);
        while (!stack_.empty()) {
            const std::uint64_t index = stack_.back();
            stack_.pop_back();
            // Using the body index as the walk id lets a new walk revisit entities reached by an
            // earlier body without clearing the table.
            if (visited_by_[index] == walk_id) continue;
            // The budget is checked before marking, so the entity that finds it empty is neither
            // visited nor counted.
            if (budget_ == 0) {
                body.complete_traversal = false;
                break;
            }
            visited_by_[index] = walk_id;
            ++body.visited_entities;
            visit(index, body);
        }
        // Sorting by entity index makes both lists independent of stack order; null references at
        // one entity are ordered by field name.
        std::ranges::stable_sort(body.unresolved_geometry, {}, &UnresolvedGeometry::entity_index);
        std::ranges::stable_sort(body.null_geometry_references, [](const auto& a, const auto& b) {
            return std::tie(a.entity_index, a.field) < std::tie(b.entity_index, b.field);
        });
        return body;
    }

private:
    // No entity index can equal UINT64_MAX, so it marks entities no walk has visited.
    static constexpr std::uint64_t kNever = UINT64_MAX;

    // A built model refers only inside its table.
    std::uint64_t checked_index(std::int64_t reference) const {
        const auto index = static_cast<std::uint64_t>(reference);
        // A reference at or beyond the table size is treated as an internal fault, not as a
        // document error.
        if (index >= entities_.size()) internal_fault("model reference outside its entity table");
        return index;
    }

    void visit(std::uint64_t index, BodyAnalysis& body) {
        const sab::SabEntity& e = entities_[index];
        // A raw entity is recorded and marks the walk incomplete, but the walk itself continues.
        if (sab::is_raw(e)) {
            body.unresolved_geometry.push_back({index, e.common.type_name, span_of(e)});
            body.complete_traversal = false;
        }
        --budget_;
        const WalkReferences references = sab::visit_kind(WalkTable{}, e.kind);
        for (const WalkReference& r : references.view()) {
            // Non-negative values are pushed in table order, so the last listed reference is
            // popped first: for a Lump, shell is explored before next_lump. Negative values mean
            // null and are reported only when required.
            if (r.value >= 0) stack_.push_back(checked_index(r.value));
            else if (r.required) body.null_geometry_references.push_back({index, std::string(r.field)});
        }
    }

    std::span<const sab::SabEntity> entities_;
    // The body whose walk last visited each entity: one table serves every walk.
    std::vector<std::uint64_t> visited_by_;
    std::vector<std::uint64_t> stack_;
    std::uint64_t budget_;
};

}  // namespace

ModelAnalysis analyze_model(const sab::SabModel& model, std::uint64_t visit_budget) {
    ModelAnalysis out;
    census(model, out);
    BodyWalker walker(model, visit_budget);
    for (std::uint64_t i = 0; i < model.entities.size(); ++i) {
        if (!std::holds_alternative<sab::Body>(model.entities[i].kind)) continue;
        BodyAnalysis body = walker.walk(i);
        // The model is complete only if every body walk was; with no bodies it stays true.
        out.complete_traversal = out.complete_traversal && body.complete_traversal;
        out.bodies.push_back(std::move(body));
    }
    return out;
}

}  // namespace plenwick::inspect
