/*
 * Walks one display root's group tree depth first with an explicit stack, turning each reached
 * record into either a display item with world geometry and a shared style, or an omitted entry
 * with a reason. Each frame carries its group path, inherited placement and style. A group
 * composes its own placement when its branch byte is 1 and then pushes its children, while other
 * records go to build_drawable. Visits count down in ctx.visits, and the visited set turns a
 * repeated ordinal into an error, so a reference cycle ends. The JSON writers then emit items,
 * omissions and geometry by kind.
 */
#include "drawing/display_items.hpp"

#include <unordered_set>

#include "base/enum_words.hpp"
#include "drawing/display_geometry.hpp"
#include "storage/work_budget.hpp"
#include "drawing/field_readers.hpp"

namespace plenwick::drawing {

namespace {

constexpr EnumWords<ItemKind, 5> kKindWords{{"polyline", "triangles", "curve", "text", "image"}};
constexpr EnumWords<OmitReason, kOmitReasons> kReasonWords{{
    "cross_segment_display_children_not_supported",
    "display_type_not_decoded",
    "display_color_mask_not_interpreted",
    "hidden_by_stored_attribute",
    "point_marker_visibility_unverified",
    "unsupported_display_role",
    "sheet_node_not_decoded",
    "not_reached_from_stored_sheet_bindings",
}};

using SharedPath = std::shared_ptr<const std::vector<std::uint64_t>>;

// Paths and styles are shared between the frames of one group's children:
// a frame holds them by reference, and the walk charges their copies as if
// each frame held its own.
struct Frame {
    SharedPath group_path;
    std::uint64_t ordinal = 0;
    PlacementMatrix transform;
    SharedStyle style;
};

// Counts the elements a full copy of the style would hold, so that each frame and child can be
// charged as though it copied the style.
std::uint64_t style_copy_cost(const ItemStyle& s) {
    return s.sources.size() + s.unresolved.size() + (s.dash ? s.dash->size() : 0) + (s.layer ? s.layer->size() : 0);
}

bool has_field(const DrawingRecord& r, std::string_view name) {
    for (const DrawingField& f : r.fields)
        if (f.name == name) return true;
    return false;
}

struct Walk {
    DisplaySpace& space;
    const DisplayRoot& root;
    const DisplayWalkContext& ctx;
    std::vector<Frame> stack;
    std::unordered_set<std::uint64_t> visited;

    void omit(std::uint64_t ordinal, OmitReason reason) {
        space.omitted.push_back({ctx.segment.id, reason, ordinal});
    }

    // Children are pushed last to first so that they pop in stored order.
    Status push_children(const DrawingRecord& group, const Frame& frame, const PlacementMatrix& transform,
                         const SharedStyle& style) {
        // Each group makes one new path, its parent's path plus its own ordinal, and all its
        // children share it. Group 5 reached under path [2] gives [2, 5].
        auto path = std::make_shared<std::vector<std::uint64_t>>(*frame.group_path);
        path->push_back(group.ordinal);
        PW_ASSIGN_OR_RETURN(const DrawingFieldValue* value, find_display_field(group.fields, "child_references_unresolved"));
        const auto* children = std::get_if<std::vector<std::uint32_t>>(value);
        if (!children) return drawing_error(kInvalidDisplayReferences);
        // The cost is charged per child: one for the frame, plus the path length, plus the style
        // copy. Path [2, 5] with an empty style costs 3.
        const std::uint64_t cost = 1 + path->size() + style_copy_cost(*style);
        SharedPath shared = std::move(path);
        for (auto it = children->rbegin(); it != children->rend(); ++it) {
            // A zero reference marks no child and is skipped without charge. Every other tag must
            // carry bit 31, and the first bad tag ends the group with an error.
            if (*it == 0) continue;
            PW_TRY(charge_work(ctx.visits, cost));
            PW_ASSIGN_OR_RETURN(std::uint64_t child, local_display_reference_index(*it));
            stack.push_back({shared, child, transform, style});
        }
        return Ok{};
    }

    Result<PlacementMatrix> group_transform(const DrawingRecord& group, const PlacementMatrix& inherited) {
        PW_ASSIGN_OR_RETURN(const DrawingFieldValue* value, find_display_field(group.fields, "transform_branch"));
        const auto* branch = std::get_if<std::uint8_t>(value);
        // Only branch 0, which keeps the inherited placement, and branch 1, which composes the
        // stored placement with the inherited one on the left, are understood.
        if (!branch || *branch > 1) return drawing_error(kUnsupportedGroupBranch);
        if (*branch == 0) return inherited;
        PW_TRY(charge_work(ctx.visits, 16));
        PW_ASSIGN_OR_RETURN(PlacementMatrix local, display_transform(group.fields));
        return compose_placements(inherited, local);
    }

    Status visit(const Frame& frame) {
        // Each visit takes one unit before any other work, so an exhausted counter stops the walk
        // with an error.
        if (ctx.visits == 0) return drawing_error(kWorkLimitExceeded);
        --ctx.visits;
        // A path deeper than max_nesting_depth, or an ordinal already seen in this walk, fails the
        // walk. The visited check also ends any reference cycle.
        if (frame.group_path->size() > ctx.budget.limits->max_nesting_depth || !visited.insert(frame.ordinal).second)
            return drawing_error(kRepeatedDisplayBranch);
        // Groups whose children lie in other segments are omitted, and their children are not
        // visited.
        if (ctx.ownership.cross_segment_groups.contains(frame.ordinal)) {
            omit(frame.ordinal, OmitReason::cross_segment_display_children_not_supported);
            return Ok{};
        }
        auto found = ctx.ownership.records.find(frame.ordinal);
        if (found == ctx.ownership.records.end()) {
            omit(frame.ordinal, OmitReason::display_type_not_decoded);
            return Ok{};
        }
        const DrawingRecord& record = *found->second;
        PW_TRY(charge_work(ctx.visits, 1 + style_copy_cost(*frame.style)));
        SharedStyle style = frame.style;
        // A new style is allocated only when the record's attributes actually change it, so
        // unchanged subtrees keep sharing one style object.
        if (has_field(record, "attribute_reference")) {
            ItemStyle working = *frame.style;
            PW_TRY(apply_display_attributes(working, record,
                                            {ctx.segment, ctx.ownership, ctx.inventory, ctx.visits, ctx.cache}));
            finish_item_style(working);
            if (!(working == *frame.style)) style = std::make_shared<const ItemStyle>(std::move(working));
        }
        const bool is_group = record.interpretation == kDisplayGroupInterpretation;
        const auto& unresolved = style->unresolved;
        std::optional<OmitReason> hidden;
        // When the record both has an uninterpreted colour mask and is hidden, the colour-mask
        // reason is the one recorded.
        if (std::find(unresolved.begin(), unresolved.end(), StyleUnresolved::display_color_mask_not_interpreted) !=
            unresolved.end())
            hidden = OmitReason::display_color_mask_not_interpreted;
        else if (!style->visible)
            hidden = OmitReason::hidden_by_stored_attribute;
        if (hidden) {
            omit(frame.ordinal, *hidden);
            // Descendants are still visited, each omitted in its turn.
            if (is_group) return push_children(record, frame, frame.transform, style);
            return Ok{};
        }
        // A visible group passes its composed placement to its children; a hidden group passes the
        // inherited one unchanged.
        if (is_group) {
            PW_ASSIGN_OR_RETURN(PlacementMatrix transform, group_transform(record, frame.transform));
            return push_children(record, frame, transform, style);
        }
        if (record.interpretation == "stored_point_marker_candidate") {
            omit(frame.ordinal, OmitReason::point_marker_visibility_unverified);
            return Ok{};
        }
        std::optional<Result<ItemGeometry>> geometry =
            build_drawable({frame.transform, ctx.fonts, ctx.visits, ctx.budget}, record);
        if (!geometry) {
            omit(frame.ordinal, OmitReason::unsupported_display_role);
            return Ok{};
        }
        // A drawable whose geometry fails to build stops the whole walk with that error text
        // rather than being omitted.
        if (!*geometry) return Error(geometry->error_text());
        // The stored group path excludes the item's own ordinal, since it is the path of the group
        // that pushed this frame.
        space.items.push_back({ctx.segment.id, frame.ordinal, record.source, root.placement_record, *frame.group_path,
                               frame.transform, std::move(**geometry), std::move(style)});
        return Ok{};
    }

    Status run() {
        // The root starts with an empty path, its own placement and a default style.
        stack.push_back({std::make_shared<const std::vector<std::uint64_t>>(), root.ordinal, root.transform,
                         std::make_shared<const ItemStyle>()});
        while (!stack.empty()) {
            // The frame is moved out before pop_back because visit may push new frames and
            // reallocate the stack.
            const Frame frame = std::move(stack.back());
            stack.pop_back();
            PW_TRY(visit(frame));
        }
        return Ok{};
    }
};

void write_point(JsonWriter& w, std::string_view key, const DisplayPoint& p) {
    w.key(key);
    w.begin_array();
    for (double x : p) w.value(x);
    w.end_array();
}

void write_points(JsonWriter& w, std::string_view key, const std::vector<DisplayPoint>& points) {
    w.key(key);
    w.begin_array();
    for (const DisplayPoint& p : points) {
        w.begin_array();
        for (double x : p) w.value(x);
        w.end_array();
    }
    w.end_array();
}

struct GeometryWriter {
    JsonWriter& w;
    void operator()(const PolylineGeometry& g) const { write_points(w, "points", g.points); }
    void operator()(const TrianglesGeometry& g) const {
        write_points(w, "vertices", g.vertices);
        w.key("indices");
        w.begin_array();
        for (std::uint32_t i : g.indices) w.value(i);
        w.end_array();
    }
    void operator()(const CurveGeometry& g) const {
        write_point(w, "center", g.center);
        write_point(w, "u", g.u);
        write_point(w, "v", g.v);
        w.field("start", g.start);
        w.field("end", g.end);
        // The filled key is written only when set, so unfilled curves have no such key.
        if (g.filled) w.field("filled", *g.filled);
    }
    void operator()(const TextGeometry& g) const {
        w.field("text", g.text);
        write_point(w, "position", g.position);
        write_point(w, "direction", g.direction);
        write_point(w, "up", g.up);
        w.field("raw_flags", g.raw_flags);
        w.key("font");
        // A text without a resolved font writes its font as null.
        if (g.font) write_json(w, *g.font);
        else w.null_value();
    }
    void operator()(const ImageGeometry& g) const {
        w.field("reference", g.reference);
        w.field("format", g.format);
        write_point(w, "origin", g.origin);
        write_point(w, "u", g.u);
        write_point(w, "v", g.v);
    }
};

}  // namespace

std::string_view word(ItemKind k) { return kKindWords.word(k); }
std::string_view word(OmitReason r) { return kReasonWords.word(r); }

// Each object starts with its kind word, followed by the fields of that geometry alternative.
void write_json(JsonWriter& w, const ItemGeometry& g) {
    w.begin_object();
    w.field("kind", kind_of(g));
    std::visit(GeometryWriter{w}, g);
    w.end_object();
}

void write_json(JsonWriter& w, const OmittedItem& o) {
    w.begin_object();
    w.field("segment_id", format_guid(o.segment_id));
    w.field("record_ordinal", o.record_ordinal);
    w.field("reason", o.reason);
    w.end_object();
}

// The style itself is not written here; the item names it only through the given style_index.
void write_json(JsonWriter& w, const DisplayItem& item, std::uint64_t style_index) {
    w.begin_object();
    w.field("segment_id", format_guid(item.segment_id));
    w.field("record_ordinal", item.record_ordinal);
    w.key("source");
    write_json(w, item.source.materialize());
    w.field("placement_record", item.placement_record);
    w.key("group_path");
    w.begin_array();
    for (std::uint64_t g : item.group_path) w.value(g);
    w.end_array();
    w.key("transform");
    write_json(w, item.transform);
    w.key("geometry");
    write_json(w, item.geometry);
    w.field("style_index", style_index);
    w.end_object();
}

Status decode_display_items(DisplaySpace& space, const DisplayRoot& root, const DisplayWalkContext& ctx) {
    // Each call starts with a fresh stack and visited set, so repeated ordinals are tracked only
    // within one root.
    Walk walk{space, root, ctx, {}, {}};
    return walk.run();
}

}  // namespace plenwick::drawing
