/*
 * Builds the scene's sheet spaces. For each framed sheet-space segment, placements are walked
 * depth-first from the single sheet root, with transforms composed on the way down. Each
 * placement's display root is bound, either in the same segment or through a resolved reference,
 * and its items are decoded. Views and images are added along the way. Finally, unreached stored
 * primitives of the bound segments are listed as omitted. Visits, budget, fonts, the reference
 * cache, the ownerships and the bitmap registry are shared across spaces in inventory order. A
 * failed space only adds a diagnostic. An exhausted budget or too many sheets drops every space.
 */
#include "drawing/scene.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

#include "base/enum_words.hpp"
#include "base/guid.hpp"
#include "drawing/display_fields.hpp"
#include "drawing/display_ownership.hpp"
#include "drawing/display_references.hpp"
#include "drawing/font_directory.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::drawing {
namespace {

// The words follow the enumerator order of SceneStatus.
constexpr EnumWords<SceneStatus, 2> kSceneStatusWords{{"unavailable", "experimental_partial"}};

constexpr std::string_view kSheetSpaceType = "DlSheetSmSegmentType";
constexpr std::string_view kDisplayListType = "DlSheetDlSegmentType";
constexpr std::string_view kSheetRootInterpretation = "sheet_space_candidate";

enum class RootSite : std::uint8_t { none, local, external };

// What a placement record does by its interpretation: whether it has a
// placement of its own and where the display root it binds lies.
struct PlacementRole {
    std::string_view interpretation;
    bool own_placement;
    RootSite root;
};

// Images have no display root and are only placed. Roles without their own placement inherit the
// parent's world transform unchanged.
constexpr PlacementRole kRoles[] = {
    {"sheet_space_candidate", true, RootSite::external},
    {"sheet_placement_candidate", true, RootSite::external},
    {"sheet_local_transformed_display_candidate", true, RootSite::local},
    {"sheet_local_display_candidate", false, RootSite::local},
    {"sheet_external_display_candidate", false, RootSite::external},
    {kImageInterpretation, true, RootSite::none},
};

const PlacementRole* role_of(std::string_view interpretation) {
    for (const PlacementRole& r : kRoles)
        if (r.interpretation == interpretation) return &r;
    return nullptr;
}

Error error_of(std::string_view text) { return Error(std::string(text)); }

// Shared by every space of one scene, in inventory order.
struct SceneState {
    const DrawingInventory& inventory;
    const DrawingLimits& limits;
    // Starts at max_reference_visits. Every charge made while building the scene, in any space,
    // draws on this one count.
    std::uint64_t visits;
    DrawingBudget budget;
    DrawingFonts fonts;
    DisplayReferenceCache cache;
    // Keyed by target segment id, so each segment's ownership is built once and reused by later
    // bindings and spaces.
    std::map<GuidBytes, DisplayOwnership> ownerships;
    ViewBitmapRegistry bitmaps;
};

// One space while it is built; dropped whole when it fails.
struct SpaceBuild {
    const DrawingSegment& segment;
    SceneSpace space;
    // Decoded display records by ordinal. A lookup's second member is the record pointer.
    DisplayRecordIndex records;
    // Ordinals of every observed record, including those that were not decoded, so a stored but
    // undecoded node can be told apart from a dangling one.
    std::set<std::uint64_t> stored;
    // Each (segment, root ordinal) pair may be bound only once per space.
    std::set<std::pair<GuidBytes, std::uint64_t>> bound;
};

struct Pending {
    PlacementMatrix world;
    std::uint64_t ordinal;
    std::uint64_t depth;
};

// std::map nodes do not move, so the returned pointer stays valid after later insertions.
Result<const DisplayOwnership*> ownership_of(SceneState& s, const DrawingSegment& target) {
    if (auto kept = s.ownerships.find(target.id); kept != s.ownerships.end()) return &kept->second;
    PW_ASSIGN_OR_RETURN(DisplayOwnership built, build_display_ownership(target, s.visits, s.limits.max_nesting_depth));
    return &s.ownerships.emplace(target.id, std::move(built)).first->second;
}

struct BoundRoot {
    const DrawingSegment* segment = nullptr;
    const DrawingRecord* record = nullptr;
    std::vector<SpanEvidence> sources;
};

// The reference is turned into a record ordinal. Exactly one record of the sheet segment may carry
// it; zero or several are errors.
Result<BoundRoot> find_local_root(SceneState& s, const DrawingSegment& sheet, std::uint32_t reference) {
    PW_ASSIGN_OR_RETURN(const std::uint64_t q, local_display_reference_index(reference));
    PW_TRY(charge_work(s.visits, sheet.records.size()));
    BoundRoot found;
    found.segment = &sheet;
    for (const DrawingRecord& r : sheet.records) {
        if (r.ordinal != q) continue;
        if (found.record) return error_of(kAmbiguousLocalRoot);
        found.record = &r;
    }
    if (!found.record) return error_of(kMissingLocalRoot);
    found.sources = {found.record->source};
    return found;
}

Result<BoundRoot> find_external_root(SceneState& s, const DrawingSegment& sheet, std::uint32_t reference) {
    PW_ASSIGN_OR_RETURN(ResolvedDisplayObject resolved,
                        resolve_display_reference(s.inventory, sheet, reference, kDisplayListType, s.visits, s.cache));
    return BoundRoot{.segment = resolved.segment, .record = resolved.record, .sources = std::move(resolved.sources)};
}

// Binds placement P's display root and decodes its items; returns the item
// count before them (where a colour view cache goes).
Result<std::size_t> bind_root(SceneState& s, SpaceBuild& b, const DrawingRecord& placement, const PlacementRole& role,
                              const PlacementMatrix& world) {
    PW_ASSIGN_OR_RETURN(const std::uint32_t reference, display_word(placement.fields, "display_reference"));
    PW_ASSIGN_OR_RETURN(BoundRoot root, role.root == RootSite::local ? find_local_root(s, b.segment, reference)
                                                                     : find_external_root(s, b.segment, reference));
    PW_ASSIGN_OR_RETURN(const std::uint32_t owner, display_word(root.record->fields, "owner_reference"));
    // A root must be a display group with an owner reference of 0.
    if (root.record->interpretation != kDisplayGroupInterpretation || owner != 0) return error_of(kAmbiguousDisplayRoot);
    if (!b.bound.emplace(root.segment->id, root.record->ordinal).second) return error_of(kRepeatedDisplayRoot);
    PW_ASSIGN_OR_RETURN(const DisplayOwnership* ownership, ownership_of(s, *root.segment));

    // The item count before decoding, returned so that a view added for this placement knows where
    // its items begin.
    const std::size_t mark = b.space.display.items.size();
    PW_TRY(decode_display_items(b.space.display, {placement.ordinal, root.record->ordinal, world},
                                {s.inventory, *root.segment, *ownership, s.fonts, s.visits, s.budget, s.cache}));
    SpaceBinding binding;
    binding.target_segment = root.segment->id;
    binding.placement_record = placement.ordinal;
    binding.target_record = root.record->ordinal;
    binding.display_reference = reference;
    // The placement's span comes first, followed by the spans that located the root.
    binding.sources.reserve(1 + root.sources.size());
    binding.sources.push_back(placement.source);
    for (SpanEvidence& e : root.sources) binding.sources.push_back(std::move(e));
    b.space.bindings.push_back(std::move(binding));
    return mark;
}

Status push_children(SceneState& s, std::vector<Pending>& stack, const DrawingRecord& record,
                     const PlacementMatrix& world, std::uint64_t depth) {
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* value, find_display_field(record.fields, "references_unresolved"));
    const auto* children = std::get_if<std::vector<std::uint32_t>>(value);
    if (!children) return error_of(kInvalidDisplayReferences);
    // Last in, first out: pushed from the last so they are walked in stored order.
    for (auto it = children->rbegin(); it != children->rend(); ++it) {
        PW_TRY(charge_work(s.visits, 1));
        // A zero reference is charged but pushes no child.
        if (*it == 0) continue;
        PW_ASSIGN_OR_RETURN(const std::uint64_t child, local_display_reference_index(*it));
        stack.push_back({world, child, depth + 1});
    }
    return Ok();
}

Status visit_placement(SceneState& s, SpaceBuild& b, std::vector<Pending>& stack, const Pending& p,
                       std::set<std::uint64_t>& visited) {
    PW_TRY(charge_work(s.visits, 1));
    // Going past the depth limit and revisiting an ordinal are reported with the same error. The
    // visited set belongs to one space.
    if (p.depth > s.limits.max_nesting_depth || !visited.insert(p.ordinal).second)
        return error_of(kRepeatedSheetPlacement);
    const auto found = b.records.find(p.ordinal);
    // An ordinal that was observed but not decoded becomes an omission. One that was never
    // observed is a dangling placement error.
    if (found == b.records.end()) {
        if (!b.stored.contains(p.ordinal)) return error_of(kDanglingSheetPlacement);
        b.space.display.omitted.push_back({b.segment.id, OmitReason::sheet_node_not_decoded, p.ordinal});
        return Ok();
    }
    const DrawingRecord& record = *found->second;
    const PlacementRole* role = role_of(record.interpretation);
    if (!role) return error_of(kUnsupportedPlacementRole);
    SheetSpaceContent content{b.space.display.items, b.space.views};
    const SheetViewContext views{b.segment, b.records, s.visits, s.budget, s.bitmaps};
    // An image is placed and its children are not walked.
    if (role->root == RootSite::none) return place_sheet_image(content, views, record, p.world);

    PlacementMatrix world = p.world;
    // A placement's own transform is composed onto the inherited world; other roles pass the
    // inherited world on unchanged.
    if (role->own_placement) {
        PW_ASSIGN_OR_RETURN(const PlacementMatrix local, display_transform(record.fields));
        PW_ASSIGN_OR_RETURN(world, compose_placements(p.world, local));
    }
    PW_ASSIGN_OR_RETURN(const std::size_t mark, bind_root(s, b, record, *role, world));
    // Any placement carrying a view_bitmap_reference field also adds a view, using the mark from
    // its binding.
    const bool is_view = std::ranges::any_of(record.fields, [](const DrawingField& f) {
        return f.name == "view_bitmap_reference";
    });
    if (is_view) PW_TRY(add_sheet_view(content, views, record, world, mark));
    // Children inherit this placement's world and sit one level deeper.
    return push_children(s, stack, record, world, p.depth);
}

// Lists the decoded primitives of every bound segment that no item or
// omission of the space came from.
Status finish_space(SceneState& s, SpaceBuild& b) {
    SceneSpace& space = b.space;
    // Charged in full before any set is built.
    PW_TRY(charge_work(s.visits, space.display.items.size() + s.inventory.segments.size() +
                                     space.display.omitted.size() + space.bindings.size()));
    std::set<std::pair<GuidBytes, std::uint64_t>> reached;
    for (const DisplayItem& i : space.display.items) reached.emplace(i.segment_id, i.record_ordinal);
    for (const OmittedItem& o : space.display.omitted) reached.emplace(o.segment_id, o.record_ordinal);
    std::set<GuidBytes> targets;
    for (const SpaceBinding& binding : space.bindings) targets.insert(binding.target_segment);
    for (const DrawingSegment& segment : s.inventory.segments) {
        if (!targets.contains(segment.id)) continue;
        PW_TRY(charge_work(s.visits, segment.records.size()));
        for (const DrawingRecord& r : segment.records)
            if (r.interpretation.starts_with("stored_") && !reached.contains({segment.id, r.ordinal}))
                space.display.omitted.push_back(
                    {segment.id, OmitReason::not_reached_from_stored_sheet_bindings, r.ordinal});
    }
    return Ok();
}

Result<SceneSpace> build_space(SceneState& s, const DrawingSegment& segment) {
    SpaceBuild b{segment, {}, {}, {}, {}};
    b.space.segment_id = segment.id;
    PW_ASSIGN_OR_RETURN(b.records, index_display_observations(segment.records, s.visits));
    PW_TRY(charge_work(s.visits, segment.observations.size()));
    for (const RecordObservation& o : segment.observations) b.stored.insert(o.ordinal);

    const DrawingRecord* root = nullptr;
    // Exactly one decoded record may be the sheet root. None or several fail with the same error.
    for (const auto& [ordinal, r] : b.records) {
        if (r->interpretation != kSheetRootInterpretation) continue;
        if (root) return error_of(kAmbiguousSheetRoot);
        root = r;
    }
    if (!root) return error_of(kAmbiguousSheetRoot);
    PW_ASSIGN_OR_RETURN(const std::span<const double> extent,
                        display_numbers(root->fields, "origin_and_extent_candidate", 4));
    // Both sizes must be above zero. Written as !(x > 0), the test also rejects NaN. Example: [0,
    // 0, 420, 297] gives extent_candidate {420, 297}.
    if (!(extent[2] > 0) || !(extent[3] > 0)) return error_of(kInvalidDisplayExtent);
    b.space.extent_candidate = {extent[2], extent[3]};

    std::set<std::uint64_t> visited;
    // The walk starts from the root with the identity transform at depth 0.
    std::vector<Pending> stack{{PlacementMatrix::identity(), root->ordinal, 0}};
    while (!stack.empty()) {
        // Copied before popping, because visiting pushes onto the same stack.
        const Pending p = stack.back();
        stack.pop_back();
        PW_TRY(visit_placement(s, b, stack, p, visited));
    }
    PW_TRY(finish_space(s, b));
    return std::move(b.space);
}

bool is_sheet_space(const DrawingSegment& s) {
    // Only framed segments of these majors with the sheet-space kind count as sheet spaces.
    static constexpr std::uint8_t kMajors[] = {23, 24, 26, 28, 29, 31};
    return s.status == SegmentStatus::framed && std::ranges::find(kMajors, s.major) != std::end(kMajors) &&
           s.kind == kSheetSpaceType;
}

// One visit per segment, then one per decoded record of each.
Status charge_inventory(std::uint64_t& visits, const DrawingInventory& inventory) {
    PW_TRY(charge_work(visits, inventory.segments.size()));
    for (const DrawingSegment& segment : inventory.segments) PW_TRY(charge_work(visits, segment.records.size()));
    return Ok();
}

}  // namespace

std::string_view word(SceneStatus st) { return kSceneStatusWords.word(st); }

void write_json(JsonWriter& w, const SpaceBinding& b) {
    w.begin_object();
    w.field("placement_record", b.placement_record);
    w.field("display_reference", b.display_reference);
    w.field("target_segment", format_guid(b.target_segment));
    w.field("target_record", b.target_record);
    w.key("sources");
    w.begin_array();
    for (const SpanEvidence& e : b.sources) write_json(w, e.materialize());
    w.end_array();
    w.end_object();
}

DrawingScene read_drawing_scene(const DrawingInventory& inventory, const Limits& limits,
                                const DrawingLimits& drawing_limits) {
    DrawingScene scene;
    scene.source_sha256 = inventory.source_sha256;
    // Invalid limits give a scene holding only that diagnostic.
    Status valid = validate_limits(limits);
    if (valid) valid = validate_drawing_limits(drawing_limits);
    if (!valid) {
        scene.diagnostics.push_back(valid.error_text());
        return scene;
    }
    SceneState s{inventory, drawing_limits, drawing_limits.max_reference_visits, DrawingBudget(drawing_limits),
                 {}, {}, {}, {}};
    // A failed charge or font read becomes a diagnostic, fonts stay empty, and the spaces are
    // still attempted.
    if (Status charged = charge_inventory(s.visits, inventory); !charged) {
        scene.diagnostics.push_back(charged.error_text());
    } else if (Result<FontDirectory> fonts = read_font_directory(inventory, s.visits); !fonts) {
        scene.diagnostics.push_back(fonts.error_text());
    } else {
        s.fonts = std::move(fonts->fonts);
        if (fonts->skipped) scene.diagnostics.push_back(fmt::format(fmt::runtime(kSkippedFonts), *fonts->skipped));
    }

    for (const DrawingSegment& segment : inventory.segments) {
        if (!is_sheet_space(segment)) continue;
        // Passing max_sheets drops every space rather than keeping the first ones.
        if (scene.spaces.size() >= drawing_limits.max_sheets) {
            scene.spaces.clear();
            scene.diagnostics.emplace_back(kSheetLimitExceeded);
            break;
        }
        Result<SceneSpace> built = build_space(s, segment);
        // Once the budget is exhausted, spaces already built are dropped too. An error is recorded
        // only when this space itself failed.
        if (s.budget.exhausted) {
            scene.spaces.clear();
            if (!built) scene.diagnostics.push_back(built.error_text());
            break;
        }
        if (built)
            scene.spaces.push_back(std::move(*built));
        else
            scene.diagnostics.push_back(fmt::format("{}: {}", format_guid(segment.id), built.error_text()));
    }
    scene.view_bitmap_majors = std::move(s.bitmaps.majors);
    // The status is changed only when at least one space was built.
    if (!scene.spaces.empty()) scene.status = SceneStatus::experimental_partial;
    return scene;
}

}  // namespace plenwick::drawing
