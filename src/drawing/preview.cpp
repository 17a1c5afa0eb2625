/*
 * Serializes each space's item styles once and gives every item an index into that space's list of
 * distinct styles. The build first looks up the style object's address, so an object shared by
 * many items is serialized only once. It then looks up the serialized text, so separate objects
 * with equal text share one index. The byte total of the distinct texts is checked against
 * max_output_bytes. The writer then emits items with their indices, followed by the style list in
 * order of first use.
 */
#include "drawing/preview.hpp"

#include <map>
#include <string>
#include <unordered_map>

#include "base/guid.hpp"
#include "drawing/budget.hpp"

namespace plenwick::drawing {

Result<DrawingPreview> build_drawing_preview(const DrawingScene& scene, const DrawingLimits& limits) {
    DrawingPreview preview;
    preview.scene = &scene;
    preview.spaces.reserve(scene.spaces.size());
    // Not reset between spaces, so the cap covers the distinct texts of all spaces together. A
    // text repeated in two spaces is counted twice, because by_text belongs to one space.
    std::uint64_t interned_bytes = 0;
    for (const SceneSpace& space : scene.spaces) {
        PreviewSpace& out = preview.spaces.emplace_back();
        out.space = &space;
        out.style_indices.reserve(space.display.items.size());
        std::map<std::string, std::uint64_t, std::less<>> by_text;
        // Items drawn with one shared style have one text; it is made once.
        std::unordered_map<const ItemStyle*, std::uint64_t> by_style;
        for (const DisplayItem& item : space.display.items) {
            // A style object already seen in this space reuses its index without being serialized
            // again.
            if (auto seen = by_style.find(item.style.get()); seen != by_style.end()) {
                out.style_indices.push_back(seen->second);
                continue;
            }
            // Each new style object gets its own bounded writer. An error from making or finishing
            // that writer ends the whole build.
            PW_ASSIGN_OR_RETURN(JsonWriter w, new_bounded_json_writer(limits));
            write_json(w, *item.style);
            PW_ASSIGN_OR_RETURN(std::string text, std::move(w).finish());
            auto known = by_text.find(text);
            if (known == by_text.end()) {
                // The total < interned_bytes test catches unsigned wraparound before the
                // comparison with the limit.
                const std::uint64_t total = interned_bytes + text.size();
                if (total < interned_bytes || total > limits.max_output_bytes)
                    return Error(std::string(kOutputLimitExceeded));
                interned_bytes = total;
                // The new index is the size of styles before the push on the next line, so index
                // and position agree: the first distinct text gets 0, the second 1.
                known = by_text.emplace(std::move(text), out.styles.size()).first;
                out.styles.push_back(item.style.get());
            }
            // Recorded even when the text was already known, so later items sharing this object
            // take the fast path above.
            by_style.emplace(item.style.get(), known->second);
            out.style_indices.push_back(known->second);
        }
    }
    return preview;
}

void write_json(JsonWriter& w, const DrawingPreview& preview) {
    const DrawingScene& scene = *preview.scene;
    w.begin_object();
    w.field("status", scene.status);
    w.field("qualified", scene.qualified);
    w.field("source_sha256", scene.source_sha256);
    w.field("units", kSceneUnits);
    w.key("spaces");
    w.begin_array();
    for (const PreviewSpace& ps : preview.spaces) {
        const SceneSpace& space = *ps.space;
        w.begin_object();
        w.field("segment_id", format_guid(space.segment_id));
        w.key("extent_candidate");
        w.begin_array();
        w.value(space.extent_candidate[0]);
        w.value(space.extent_candidate[1]);
        w.end_array();
        w.key("bindings");
        w.begin_array();
        for (const SpaceBinding& b : space.bindings) write_json(w, b);
        w.end_array();
        w.key("views");
        w.begin_array();
        for (const DrawingView& v : space.views) write_json(w, v);
        w.end_array();
        w.key("items");
        w.begin_array();
        // build_drawing_preview pushed exactly one index per item in item order, so style_indices
        // is parallel to items.
        for (std::size_t i = 0; i < space.display.items.size(); ++i)
            write_json(w, space.display.items[i], ps.style_indices[i]);
        w.end_array();
        w.key("styles");
        w.begin_array();
        for (const ItemStyle* style : ps.styles) write_json(w, *style);
        w.end_array();
        w.key("omitted");
        w.begin_array();
        for (const OmittedItem& o : space.display.omitted) write_json(w, o);
        w.end_array();
        w.end_object();
        // Once the writer has failed, no further spaces are written. The closing calls below still
        // run.
        if (!w.ok()) break;
    }
    w.end_array();
    w.key("diagnostics");
    w.begin_array();
    for (const std::string& d : scene.diagnostics) w.value(d);
    w.end_array();
    w.end_object();
}

}  // namespace plenwick::drawing
