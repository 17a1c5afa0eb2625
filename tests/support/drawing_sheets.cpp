/*
 * Walks the sheet-space segments of a drawing inventory and decodes the displays each sheet
 * places. walk_drawing_sheets reads the font directory once, then runs walk_sheet on each
 * qualifying segment. walk_sheet starts from the segment's single sheet-space record and follows
 * placement children depth first, composing transforms. bind_root links each placement to a
 * display-group root, local or resolved externally, and decodes that root's items into the sheet's
 * space. All steps share one Shared state: remaining visits, budget, reference cache, fonts and
 * per-segment ownership.
 */
#include "support/drawing_sheets.hpp"

#include <set>

#include "base/guid.hpp"
#include "drawing/display_fields.hpp"
#include "drawing/display_ownership.hpp"
#include "drawing/font_directory.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::testkit {

namespace {

using namespace plenwick::drawing;

enum class RootSite { none, local, external };

struct Role {
    std::string_view interpretation;
    bool own_placement;
    RootSite root;
};

// For each interpretation: whether the record carries its own transform to compose, and where its
// display root lives. A none root means an image, which is counted and not descended into.
constexpr Role kRoles[] = {
    {"sheet_space_candidate", true, RootSite::external},
    {"sheet_placement_candidate", true, RootSite::external},
    {"sheet_local_transformed_display_candidate", true, RootSite::local},
    {"sheet_local_display_candidate", false, RootSite::local},
    {"sheet_external_display_candidate", false, RootSite::external},
    {"stored_image_candidate", true, RootSite::none},
};

struct Shared {
    const DrawingInventory& inventory;
    const DrawingLimits& limits;
    // Holds the remaining visits: it starts at max_reference_visits and is counted down, so visits
    // used is the limit minus what is left.
    std::uint64_t visits;
    DrawingBudget budget;
    DisplayReferenceCache cache;
    DrawingFonts fonts;
    // One ownership per target segment id, built on first use and reused by later roots in that
    // segment.
    std::map<GuidBytes, DisplayOwnership> ownerships;
};

struct Pending {
    PlacementMatrix world;
    std::uint64_t ordinal;
    std::uint64_t depth;
};

Error error_of(std::string_view text) { return Error(std::string(text)); }

Result<const DisplayOwnership*> ownership_of(Shared& s, const DrawingSegment& target) {
    if (auto kept = s.ownerships.find(target.id); kept != s.ownerships.end()) return &kept->second;
    PW_ASSIGN_OR_RETURN(DisplayOwnership built, build_display_ownership(target, s.visits, s.limits.max_nesting_depth));
    // std::map nodes do not move on insert, so the returned pointer stays valid as later segments
    // are added.
    return &s.ownerships.emplace(target.id, std::move(built)).first->second;
}

Status bind_root(Shared& s, SheetWalk& sheet, const DrawingSegment& sheet_segment, const DrawingRecord& placement,
                 const Role& role, const PlacementMatrix& world, std::set<std::pair<GuidBytes, std::uint64_t>>& bound) {
    PW_ASSIGN_OR_RETURN(std::uint32_t reference, display_word(placement.fields, "display_reference"));
    const DrawingSegment* target = &sheet_segment;
    const DrawingRecord* root = nullptr;
    if (role.root == RootSite::local) {
        // Local roots are found by ordinal within this sheet segment. The whole record list is
        // charged before the scan, and either zero or two matches fail.
        PW_ASSIGN_OR_RETURN(std::uint64_t q, local_display_reference_index(reference));
        PW_TRY(charge_work(s.visits, sheet_segment.records.size()));
        for (const DrawingRecord& r : sheet_segment.records) {
            if (r.ordinal != q) continue;
            if (root) return error_of("ambiguous local display root");
            root = &r;
        }
        if (!root) return error_of("missing local display root");
    } else {
        // Other roots are resolved through the inventory to a DlSheetDlSegmentType segment, which
        // then becomes the target decoded below.
        PW_ASSIGN_OR_RETURN(ResolvedDisplayObject resolved,
                            resolve_display_reference(s.inventory, sheet_segment, reference, "DlSheetDlSegmentType",
                                                      s.visits, s.cache));
        target = resolved.segment;
        root = resolved.record;
    }
    PW_ASSIGN_OR_RETURN(std::uint32_t owner, display_word(root->fields, "owner_reference"));
    // Only a display group whose owner reference is 0 may be bound.
    if (root->interpretation != kDisplayGroupInterpretation || owner != 0)
        return error_of("display object key/root is ambiguous");
    // Keyed by segment id and root ordinal for one sheet walk, so placing the same root twice in
    // one sheet fails.
    if (!bound.emplace(target->id, root->ordinal).second)
        return error_of("repeated display-root instance needs explicit semantics");
    PW_ASSIGN_OR_RETURN(const DisplayOwnership* ownership, ownership_of(s, *target));
    ++sheet.roots;
    return decode_display_items(sheet.space, {placement.ordinal, root->ordinal, world},
                                {s.inventory, *target, *ownership, s.fonts, s.visits, s.budget, s.cache});
}

Status walk_sheet(Shared& s, SheetWalk& sheet, const DrawingSegment& segment) {
    PW_ASSIGN_OR_RETURN(DisplayRecordIndex records, index_display_observations(segment.records, s.visits));
    PW_TRY(charge_work(s.visits, segment.observations.size()));
    std::set<std::uint64_t> stored;
    // Collects every observed ordinal, including ones not indexed as display records; a child
    // found here but not in records is skipped rather than treated as dangling.
    for (const RecordObservation& o : segment.observations) stored.insert(o.ordinal);
    const DrawingRecord* root = nullptr;
    for (const auto& [ordinal, r] : records) {
        if (r->interpretation != "sheet_space_candidate") continue;
        if (root) return error_of("ambiguous stored sheet-space root");
        root = r;
    }
    // Zero candidates give the same message as two.
    if (!root) return error_of("ambiguous stored sheet-space root");
    std::set<std::uint64_t> visited;
    std::set<std::pair<GuidBytes, std::uint64_t>> bound;
    // The walk is depth first from the sheet-space root, starting with the identity transform at
    // depth 0.
    std::vector<Pending> stack{{PlacementMatrix::identity(), root->ordinal, 0}};
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        PW_TRY(charge_work(s.visits, 1));
        // visited is kept per sheet, so any ordinal reached twice fails, shared children as well
        // as cycles; depth beyond max_nesting_depth also fails.
        if (p.depth > s.limits.max_nesting_depth || !visited.insert(p.ordinal).second)
            return error_of("repeated/cyclic sheet placement");
        auto found = records.find(p.ordinal);
        if (found == records.end()) {
            if (!stored.contains(p.ordinal)) return error_of("dangling sheet placement");
            continue;
        }
        const DrawingRecord& record = *found->second;
        const Role* role = nullptr;
        for (const Role& r : kRoles)
            if (record.interpretation == r.interpretation) role = &r;
        if (!role) return error_of("unsupported sheet placement role");
        if (role->root == RootSite::none) {
            ++sheet.images;
            continue;
        }
        PlacementMatrix world = p.world;
        // Roles without their own placement pass the parent's world unchanged to the root and the
        // children.
        if (role->own_placement) {
            PW_ASSIGN_OR_RETURN(PlacementMatrix local, display_transform(record.fields));
            PW_ASSIGN_OR_RETURN(world, compose_placements(p.world, local));
        }
        PW_TRY(bind_root(s, sheet, segment, record, *role, world, bound));
        PW_ASSIGN_OR_RETURN(const DrawingFieldValue* value, find_display_field(record.fields, "references_unresolved"));
        const auto* children = std::get_if<std::vector<std::uint32_t>>(value);
        if (!children) return error_of("invalid display references");
        // Children are pushed in reverse so they pop in stored order; zero references are skipped
        // but still charged.
        for (auto it = children->rbegin(); it != children->rend(); ++it) {
            PW_TRY(charge_work(s.visits, 1));
            if (*it == 0) continue;
            PW_ASSIGN_OR_RETURN(std::uint64_t child, local_display_reference_index(*it));
            stack.push_back({world, child, p.depth + 1});
        }
    }
    return Ok{};
}

bool is_sheet_space(const DrawingSegment& s) {
    // Only framed segments of these majors and this kind are walked; other segments get no entry
    // in the result.
    static const std::set<int> majors{23, 24, 26, 28, 29, 31};
    return s.status == SegmentStatus::framed && majors.contains(s.major) && s.kind == "DlSheetSmSegmentType";
}

}  // namespace

DrawingSheetWalk walk_drawing_sheets(const DrawingInventory& inventory, const DrawingLimits& limits) {
    Shared s{inventory, limits, limits.max_reference_visits, DrawingBudget(limits), {}, {}, {}};
    DrawingSheetWalk out;
    out.visits_limit = limits.max_reference_visits;
    Result<FontDirectory> fonts = read_font_directory(inventory, s.visits);
    // A font directory failure is recorded and the sheets are still walked, with no fonts.
    if (fonts) {
        s.fonts = std::move(fonts->fonts);
        out.fonts = s.fonts.size();
        out.fonts_skipped = fonts->skipped.value_or(0);
    } else {
        out.font_error = fonts.error_text();
    }
    for (const DrawingSegment& segment : inventory.segments) {
        if (!is_sheet_space(segment)) continue;
        SheetWalk sheet;
        sheet.segment_id = format_guid(segment.id);
        // A sheet's error is stored on its entry, and the loop continues with the next segment.
        if (Status walked = walk_sheet(s, sheet, segment); !walked) sheet.error = walked.error_text();
        out.sheets.push_back(std::move(sheet));
    }
    out.visits_used = out.visits_limit - s.visits;
    return out;
}

std::map<std::string, std::uint64_t> item_counts(const DisplaySpace& space) {
    std::map<std::string, std::uint64_t> counts;
    // Tallies items by the word for their geometry kind; omission_counts does the same by omission
    // reason.
    for (const DisplayItem& i : space.items) ++counts[std::string(word(kind_of(i.geometry)))];
    return counts;
}

std::map<std::string, std::uint64_t> omission_counts(const DisplaySpace& space) {
    std::map<std::string, std::uint64_t> counts;
    for (const OmittedItem& o : space.omitted) ++counts[std::string(word(o.reason))];
    return counts;
}

}  // namespace plenwick::testkit
