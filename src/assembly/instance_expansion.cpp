/*
 * Walks the definitions from the root, appending one ResolvedInstance per occurrence to
 * resolution.instances and recursing into each placed assembly. One Expansion holds the walk's
 * shared state: the output, both budgets, a per-definition reference-id index built on first use,
 * and the definitions on the current recursion path. place fills one instance's definition,
 * resolution and world transform, and expand checks the budgets and decides whether to descend.
 */
#include "assembly/instance_expansion.hpp"

#include <unordered_map>
#include <vector>

namespace plenwick::assembly {
namespace {

// Where a reference id points in one definition's references: the index of
// its reference when exactly one carries it.
struct ReferenceSlot {
    // The number of references carrying the id; index is the last one seen and is used only when
    // the count is 1.
    std::uint32_t count = 0;
    std::size_t index = 0;
};
using ReferenceIndex = std::unordered_map<std::uint32_t, ReferenceSlot>;

class Expansion {
public:
    Expansion(AssemblyResolution& resolution, std::uint64_t max_instances, std::uint64_t max_depth)
        : out_(resolution),
          max_instances_(max_instances),
          max_depth_(max_depth),
          indexes_(resolution.definitions.size()),
          visiting_(resolution.definitions.size(), false) {}

    void expand(std::uint64_t definition, std::optional<std::uint64_t> parent,
                const std::optional<PlacementMatrix>& parent_world, std::uint64_t depth) {
        // The root is at depth 0, so a max_depth of 2 keeps the root's instances and one level of
        // sub-assembly instances; each deeper sub-assembly adds one diagnostic and no instances.
        if (depth >= max_depth_) {
            out_.diagnostics.emplace_back(kExpansionDepthLimit);
            return;
        }
        // Set only while this definition is on the recursion path and cleared on return, so a
        // definition placed in two sibling branches expands in both and only re-entry into an
        // ancestor is a cycle.
        visiting_[definition] = true;
        const std::size_t count = out_.definitions[definition].document.occurrences.size();
        for (std::size_t i = 0; i < count; ++i) {
            // After the limit is hit, each enclosing level that is still looping meets this check
            // again, so one diagnostic per such level may be added.
            if (out_.instances.size() >= max_instances_) {
                out_.diagnostics.emplace_back(kInstanceLimit);
                break;
            }
            const std::uint64_t placed = place(definition, i, parent, parent_world);
            const ResolvedInstance& instance = out_.instances[placed];
            if (instance.definition && instance.resolution != InstanceResolution::cycle &&
                out_.definitions[*instance.definition].document.is_assembly()) {
                // Copied because the recursive call appends to out_.instances, which can
                // reallocate and leave `instance` dangling.
                const std::optional<PlacementMatrix> world = instance.world_transform_mm;
                expand(*instance.definition, placed, world, depth + 1);
            }
        }
        visiting_[definition] = false;
    }

private:
    const ReferenceIndex& index_of(std::uint64_t definition) {
        std::optional<ReferenceIndex>& index = indexes_[definition];
        if (!index) {
            index.emplace();
            const auto& references = out_.definitions[definition].references;
            for (std::size_t i = 0; i < references.size(); ++i) {
                ReferenceSlot& slot = (*index)[references[i].reference_id];
                ++slot.count;
                slot.index = i;
            }
        }
        return *index;
    }

    // Appends the instance of occurrence `i` of `owner` and returns its index.
    std::uint64_t place(std::uint64_t owner, std::size_t i, std::optional<std::uint64_t> parent,
                        const std::optional<PlacementMatrix>& parent_world) {
        const PlacedOccurrence& occurrence = out_.definitions[owner].document.occurrences[i];
        ResolvedInstance instance;
        instance.parent = parent;
        instance.owner_definition = owner;
        instance.occurrence_index = i;

        const ReferenceIndex& index = index_of(owner);
        const auto slot = index.find(occurrence.reference_id);
        const ResolvedReference* reference = nullptr;
        if (slot != index.end() && slot->second.count == 1)
            reference = &out_.definitions[owner].references[slot->second.index];
        if (reference) instance.definition = reference->definition;

        // Only a resolved occurrence takes the reference's status; any other occurrence status is
        // kept.
        instance.resolution = occurrence.status;
        if (occurrence.status == InstanceResolution::resolved)
            instance.resolution = reference ? instance_resolution_of(reference->status)
                                            : InstanceResolution::ambiguous_reference;

        // Without a parent world or local transform this instance gets no world transform, so
        // every resolved instance below it ends as unresolved_parent_transform.
        if (parent_world && occurrence.local_transform_mm) {
            auto world = compose_placements(*parent_world, *occurrence.local_transform_mm);
            if (world) {
                instance.world_transform_mm = *world;
            } else {
                instance.resolution = InstanceResolution::invalid_transform;
                out_.diagnostics.push_back(world.error_text());
            }
        } else if (instance.resolution == InstanceResolution::resolved) {
            instance.resolution = InstanceResolution::unresolved_parent_transform;
        }

        // Checked last so a cycle overrides every other status; the instance is still appended,
        // but expand does not descend into it.
        if (instance.definition && visiting_[*instance.definition]) instance.resolution = InstanceResolution::cycle;
        out_.instances.push_back(std::move(instance));
        return out_.instances.size() - 1;
    }

    AssemblyResolution& out_;
    std::uint64_t max_instances_;
    std::uint64_t max_depth_;
    std::vector<std::optional<ReferenceIndex>> indexes_;
    std::vector<bool> visiting_;
};

}  // namespace

void expand_instances(AssemblyResolution& resolution, std::uint64_t max_instances, std::uint64_t max_depth) {
    Expansion(resolution, max_instances, max_depth)
        .expand(resolution.root, std::nullopt, PlacementMatrix::identity(), 0);
}

}  // namespace plenwick::assembly
