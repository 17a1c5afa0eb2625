/*
 * Serializes an AssemblyResolution into one compact JSON object: definitions with their inspection
 * JSON and settled references, then instances, search roots, status words and diagnostics. Each
 * instance object takes its name, flags and local placement from the owning definition's
 * occurrence through occurrence_of. Its id path is rebuilt on a stack as the instances are written
 * in order. Writer errors are checked once at the end, so the helpers make their calls without
 * checking each one.
 */
#include "assembly/resolution.hpp"
#include "base/json_writer.hpp"

namespace plenwick::assembly {
namespace {

// Writes the texts in order; an empty vector gives an empty array.
void write_strings(JsonWriter& w, const std::vector<std::string>& texts) {
    w.begin_array();
    for (const std::string& text : texts) w.value(text);
    w.end_array();
}

// An absent matrix is written as null under the key rather than left out, so every instance
// carries both placement keys.
void write_placement(JsonWriter& w, std::string_view key, const std::optional<PlacementMatrix>& m) {
    w.key(key);
    if (m) write_json(w, *m);
    else w.null_value();
}

void write_reference(JsonWriter& w, const ResolvedReference& r) {
    w.begin_object();
    w.field("reference_id", r.reference_id);
    w.field("saved_path", r.saved_path);
    w.field("status", word(r.status));
    w.key("candidates");
    write_strings(w, r.candidates);
    w.field("definition", r.definition);
    w.field("detail", r.detail);
    w.end_object();
}

void write_definition(JsonWriter& w, const ResolvedDefinition& d) {
    w.begin_object();
    w.field("key", d.key);
    w.field("path", d.path);
    w.key("source_paths");
    write_strings(w, d.source_paths);
    w.key("document");
    // The inspection JSON is inserted as already-written text and not re-encoded, so the output is
    // valid only if that text is a valid JSON value.
    w.raw_value(d.document.json);
    w.key("references");
    w.begin_array();
    for (const ResolvedReference& r : d.references) write_reference(w, r);
    w.end_array();
    w.end_object();
}

// `path` is the caller's stack and already ends with this instance's own occurrence id.
void write_instance(JsonWriter& w, const AssemblyResolution& resolution, std::uint64_t index,
                    std::vector<std::uint32_t>& path) {
    const ResolvedInstance& i = resolution.instances[index];
    const PlacedOccurrence& o = resolution.occurrence_of(i);
    w.begin_object();
    w.field("parent", i.parent);
    w.field("owner_definition", i.owner_definition);
    w.field("occurrence_index", i.occurrence_index);
    w.field("occurrence_id", o.occurrence_id);
    w.key("path");
    w.begin_array();
    for (std::uint32_t id : path) w.value(id);
    w.end_array();
    w.field("name", o.name);
    w.field("definition", i.definition);
    w.field("resolution", word(i.resolution));
    w.field("suppressed", o.suppressed);
    w.field("visible", o.visible);
    w.field("substitute", o.substitute);
    write_placement(w, "local_transform_mm", o.local_transform_mm);
    write_placement(w, "world_transform_mm", i.world_transform_mm);
    w.end_object();
}

// Instances come in pre-order, so the path of each is kept on one stack:
// cut back to its parent's length, then its own id pushed.
void write_instances(JsonWriter& w, const AssemblyResolution& resolution) {
    std::vector<std::uint32_t> path;
    std::vector<std::uint64_t> open;  // the instances whose ids are on `path`
    w.begin_array();
    for (std::uint64_t index = 0; index < resolution.instances.size(); ++index) {
        const std::optional<std::uint64_t> parent = resolution.instances[index].parent;
        // Pops until the top is this instance's parent; an instance with no parent empties the
        // stack. For example, open [0,1,2] and instance 3 with parent 1 pop 2 and push 3, giving
        // the ids of 0, 1 and 3.
        while (!open.empty() && (!parent || open.back() != *parent)) {
            open.pop_back();
            path.pop_back();
        }
        open.push_back(index);
        path.push_back(resolution.occurrence_of(resolution.instances[index]).occurrence_id);
        write_instance(w, resolution, index, path);
    }
    w.end_array();
}

}  // namespace

Result<std::string> serialize_assembly_resolution(const AssemblyResolution& resolution) {
    JsonWriter w;
    w.begin_object();
    w.field("api_version", resolution.api_version);
    w.field("root", resolution.root);
    w.key("definitions");
    w.begin_array();
    for (const ResolvedDefinition& d : resolution.definitions) write_definition(w, d);
    w.end_array();
    w.key("instances");
    write_instances(w, resolution);
    w.key("search_roots");
    write_strings(w, resolution.search_roots);
    w.field("structure_status", word(resolution.structure_status));
    // Both fields are constants, so the output never claims a verified current state or
    // completeness.
    w.field("current_state", "unverified");
    w.field("complete", false);
    w.key("diagnostics");
    write_strings(w, resolution.diagnostics);
    w.end_object();
    // Any error recorded by earlier writer calls is returned here instead of the text.
    PW_TRY(w.status());
    return w.text();
}

}  // namespace plenwick::assembly
