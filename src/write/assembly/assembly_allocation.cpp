/*
 * Sizes a template assembly profile for m part definitions and n occurrences, then fills it from
 * the plan. allocate_segment_members copies each segment's template records into a fixed
 * per-segment layout named "base/i" or "occ/j/i", derives keys and fields for each occurrence, and
 * rebuilds member lists against the new roles. allocate_from_profile then adds definition records,
 * names and bounds, plus display planes and a camera fitted to the union of part bounds. It
 * replans the registry tables against the finished graph and expands the ufrx field list, whose
 * size must come to 343 + 38m + 220n.
 */
#include "write/assembly/assembly_allocation.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <map>
#include <span>

#include "base/guid.hpp"
#include "write/assembly/assembly_profile.hpp"

namespace plenwick::write {
namespace {

constexpr std::string_view kDc = "AmDcSegment";
constexpr std::string_view kGraphics = "AmGraphicsSegment";
constexpr std::string_view kBrowser = "AmBrowserSegment";
constexpr std::string_view kApp = "AmAppSegment";
constexpr std::string_view kNotebook = "NBNotebookSegment";
constexpr std::string_view kRx = "AmRxSegment";
constexpr std::string_view kBrep = "AmBREPSegment";
constexpr std::string_view kDesignView = "DesignViewSegment";
constexpr std::string_view kReferenceKeyName = "assembly-reference-key-v1";

// Every shape or lookup failure in the profile returns this one text, so a failure does not say
// which check it came from.
Error broken() { return Error(std::string(kBrokenAssemblyProfile)); }

// Non-finite numbers are written as null. union_bounds leaves infinities when no definition has
// bounds, and those land here.
ProfileValue number(double v) { return std::isfinite(v) ? ProfileValue(v) : ProfileValue(nullptr); }

// Roles read "base/3" for template position 3 and "occ/2/8" for position 8 of the third
// occurrence: occurrence first, then position.
std::string base_role(std::size_t i) { return fmt::format("base/{}", i); }
std::string occ_role(std::size_t j, std::size_t i) { return fmt::format("occ/{}/{}", j, i); }

// Half-open template positions [start, end), copied once per occurrence when per_occurrence is
// set.
struct Range {
    std::size_t start;
    std::size_t end;
    bool per_occurrence;
};

void add_ranges(std::vector<NodeCopy>& out, std::initializer_list<Range> ranges, std::size_t n) {
    for (const Range& r : ranges) {
        if (!r.per_occurrence) {
            for (std::size_t i = r.start; i < r.end; ++i) out.push_back({i, std::nullopt});
            continue;
        }
        // Per-occurrence ranges come out occurrence by occurrence: {8, 10, true} with n = 2 gives
        // (8,0), (9,0), (8,1), (9,1).
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = r.start; i < r.end; ++i) out.push_back({i, j});
    }
}

// The records of a segment in their final order: template positions, each
// with its occurrence when it is a per-occurrence record.
Result<std::vector<NodeCopy>> record_layout(std::string_view segment, std::size_t n) {
    std::vector<NodeCopy> out;
    // Dc interleaves its per-occurrence records with fixed ones. For n = 2 the order is 0..7, 8
    // for occurrences 0 and 1, 9..20, 21/0, 22, 21/1, 23, 24, 25/0, 25/1, 26/0, 27/0, 26/1, 27/1,
    // 28..35, 36/0, 36/1, giving 31 + 6n records.
    if (segment == kDc) {
        add_ranges(out, {{0, 8, false}, {8, 9, true}, {9, 21, false}}, n);
        out.push_back({21, 0});
        out.push_back({22, std::nullopt});
        for (std::size_t j = 1; j < n; ++j) out.push_back({21, j});
        out.push_back({23, std::nullopt});
        out.push_back({24, std::nullopt});
        for (std::size_t j = 0; j < n; ++j) out.push_back({25, j});
        for (std::size_t j = 0; j < n; ++j) {
            out.push_back({26, j});
            out.push_back({27, j});
        }
        for (std::size_t i = 28; i < 36; ++i) out.push_back({i, std::nullopt});
        for (std::size_t j = 0; j < n; ++j) out.push_back({36, j});
    } else if (segment == kGraphics) {
        // Graphics keeps all 204 template positions and repeats 10-11, 32-34, 114-115 and 170-172
        // per occurrence, so it holds 194 + 10n records.
        add_ranges(out,
                   {{0, 10, false}, {10, 12, true}, {12, 32, false}, {32, 35, true}, {35, 114, false},
                    {114, 116, true}, {116, 170, false}, {170, 173, true}, {173, 204, false}},
                   n);
    } else if (segment == kBrowser) {
        add_ranges(out, {{0, 12, false}, {12, 13, true}, {13, 25, false}}, n);
    } else if (segment == kRx) {
        // Rx repeats positions 2, 5, 7 and 9 per occurrence, giving 6 + 4n records.
        add_ranges(out,
                   {{0, 2, false}, {2, 3, true}, {3, 5, false}, {5, 6, true}, {6, 7, false}, {7, 8, true},
                    {8, 9, false}, {9, 10, true}},
                   n);
    } else if (segment == kApp) {
        // App, Notebook, BREP and DesignView have no per-occurrence records and keep the same
        // count for any n.
        add_ranges(out, {{0, 201, false}}, n);
    } else if (segment == kNotebook) {
        add_ranges(out, {{0, 2, false}}, n);
    } else if (segment == kBrep) {
        add_ranges(out, {{0, 6, false}}, n);
    } else if (segment == kDesignView) {
        add_ranges(out, {{0, 4, false}}, n);
    } else {
        // Any other segment name under owners stops the allocation.
        return broken();
    }
    return out;
}

// The key of a per-occurrence record whose template is keyed.
Result<std::uint64_t> occurrence_key(std::string_view segment, std::size_t i, std::size_t j, std::size_t n,
                                     std::uint64_t template_key) {
    // In Dc, occurrence 0 takes a fixed key and later occurrences step by 4: position 8 gets 36,
    // 42 and 46 for j = 0, 1 and 2. Positions 26 and 27 take pairs after that block, 44/45 and
    // 46/47 when n = 2. The template key is not used here.
    if (segment == kDc) {
        switch (i) {
            case 8: return j == 0 ? 36 : 4 * j + 38;
            case 21: return j == 0 ? 34 : 4 * j + 36;
            case 25: return j == 0 ? 37 : 4 * j + 39;
            case 36: return j == 0 ? 35 : 4 * j + 37;
            case 26: return 4 * n + 36 + 2 * j;
            case 27: return 4 * n + 37 + 2 * j;
            default: return broken();
        }
    }
    if (segment == kGraphics) {
        // Positions 10, 33 and 11 start at 160, 161 and 162 and step by 3 per occurrence. The
        // other repeated Graphics positions add 3j to the template's key.
        if (i == 10) return 160 + 3 * j;
        if (i == 33) return 161 + 3 * j;
        if (i == 11) return 162 + 3 * j;
        return template_key + 3 * j;
    }
    if (segment == kBrowser) {
        // Browser repeats only position 12, keyed 112 + j.
        if (i == 12) return 112 + j;
        return broken();
    }
    if (segment == kRx) {
        // Positions 2, 5 and 7 take fixed starts stepping by 3; position 9 adds 3j to its template
        // key.
        if (i == 2) return 6 + 3 * j;
        if (i == 5) return 4 + 3 * j;
        if (i == 7) return 5 + 3 * j;
        return template_key + 3 * j;
    }
    return broken();
}

// A missing value, or one that is not an unsigned number, counts as a broken profile.
Result<std::uint64_t> unsigned_of(const ProfileValue* v) {
    if (!v || !v->is_number_unsigned()) return broken();
    return v->get<std::uint64_t>();
}

// Edits a per-occurrence record's fields for occurrence j.
Status edit_occurrence_fields(ProfileValue& record, std::string_view segment, std::size_t i, std::size_t j) {
    // Records without a recipe or without fields are left as they are; fields that do exist must
    // be an array.
    ProfileValue* recipe = record.contains("recipe") ? &record["recipe"] : nullptr;
    if (!recipe || !recipe->is_object() || !recipe->contains("fields")) return Ok{};
    ProfileValue& fields = (*recipe)["fields"];
    if (!fields.is_array()) return broken();
    for (ProfileValue& field : fields) {
        const ProfileValue* policy = profile_member(field, "policy");
        const ProfileValue* name_value = profile_member(field, "name");
        if (!policy || !policy->is_string() || !name_value || !name_value->is_string()) return broken();
        const std::string& p = policy->get_ref<const std::string&>();
        const std::string& name = name_value->get_ref<const std::string&>();
        // Reference targets are rewritten from occ/0/ to occ/j/, so a reference to occurrence 0's
        // record points at occurrence j's. Targets naming base records stay unchanged.
        if (p == "local-reference" || p == "registry-reference") {
            const char* key = p == "local-reference" ? "target_role" : "target_node";
            const ProfileValue* target = profile_member(field, key);
            if (!target || !target->is_string()) return broken();
            field[key] = occurrence_text(target->get_ref<const std::string&>(), j);
        } else if (p == "document-state") {
            // Placement states are numbered from 1.
            field["state_role"] = fmt::format("placement-state/{}", j + 1);
        } else if (p == "fixed") {
            const bool skip_first = (segment == kDc && name == "document_object_id_candidate") ||
                                    (segment == kRx && name == "rx_transform_terminal_unknown");
            const bool plus_j = (segment == kDc && name == "label_document_object_id_candidate") ||
                                (segment == kBrowser && name == "tail_unknown_26") ||
                                (segment == kGraphics &&
                                 (name == "graphics_index_candidate" || name == "graphics_link_word_unknown_0"));
            const bool ordinal = name == "occurrence_id" || name == "placement_id_candidate" ||
                                 name == "rx_member_id_unknown" || name == "rx_transform_flag1_unknown" ||
                                 name == "graphics_occurrence_id_mirror";
            // Only these three named groups of fixed fields change; other fixed values are copied
            // from the template.
            if (!skip_first && !plus_j && !ordinal) continue;
            PW_ASSIGN_OR_RETURN(std::uint64_t value, unsigned_of(profile_member(field, "value")));
            // Example with template value 10: skip_first gives 10, 13 and 15 for j = 0, 1 and 2,
            // and plus_j gives 10, 11 and 12. Ordinal fields become j + 1 whatever the template
            // held, though that value must still be unsigned.
            if (skip_first) field["value"] = j == 0 ? value : value + 2 * j + 1;
            else if (plus_j) field["value"] = value + j;
            else field["value"] = std::uint64_t{j + 1};
        }
    }
    // For Rx position 2, every occurrence after the first loses the first field named rx_prefix.
    if (segment == kRx && i == 2 && j >= 1) {
        auto it = std::ranges::find_if(fields, [](const ProfileValue& f) {
            const ProfileValue* name = profile_member(f, "name");
            return name && *name == "rx_prefix";
        });
        if (it != fields.end()) fields.erase(it);
    }
    return Ok{};
}

// Returns the first record whose role matches; later duplicates are never reached.
ProfileValue* find_record(ProfileValue& records, std::string_view role) {
    for (ProfileValue& r : records) {
        const ProfileValue* value = profile_member(r, "role");
        if (value && value->is_string() && value->get_ref<const std::string&>() == role) return &r;
    }
    return nullptr;
}

// Runs the same search but returns the position, for callers that need the index itself.
std::optional<std::size_t> find_position(const ProfileValue& records, std::string_view role) {
    for (std::size_t p = 0; p < records.size(); ++p) {
        const ProfileValue* value = profile_member(records[p], "role");
        if (value && value->is_string() && value->get_ref<const std::string&>() == role) return p;
    }
    return std::nullopt;
}

// Returns nullptr rather than an error, so callers decide whether a record without fields is
// broken.
ProfileValue* record_fields(ProfileValue& record) {
    if (!record.is_object() || !record.contains("recipe")) return nullptr;
    ProfileValue& recipe = record["recipe"];
    if (!recipe.is_object() || !recipe.contains("fields") || !recipe["fields"].is_array()) return nullptr;
    return &recipe["fields"];
}

// Sets the first field of that name. A name absent from the record is a broken profile, so every
// field set here must already exist in the template.
Status set_field_value(ProfileValue& record, std::string_view name, ProfileValue value) {
    ProfileValue* fields = record_fields(record);
    if (!fields) return broken();
    for (ProfileValue& f : *fields) {
        const ProfileValue* n = profile_member(f, "name");
        if (n && *n == name) {
            f["value"] = std::move(value);
            return Ok{};
        }
    }
    return broken();
}

// Field names run from prefix_0 upward: six numbers under "line_numbers" set line_numbers_0 to
// line_numbers_5.
Status set_numbered_values(ProfileValue& record, std::string_view prefix, std::span<const double> numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i)
        PW_TRY(set_field_value(record, fmt::format("{}_{}", prefix, i), number(numbers[i])));
    return Ok{};
}

// owners is an object keyed by segment name, each key holding that segment's record array.
Result<ProfileValue*> segment_records(ProfileValue& graph, std::string_view segment) {
    if (!graph.is_object() || !graph.contains("owners") || !graph["owners"].is_object()) return broken();
    ProfileValue& owners = graph["owners"];
    auto it = owners.find(segment);
    if (it == owners.end() || !it->is_array()) return broken();
    return &*it;
}

Result<ProfileValue*> record_in(ProfileValue& graph, std::string_view segment, std::string_view role) {
    PW_ASSIGN_OR_RETURN(ProfileValue* records, segment_records(graph, segment));
    ProfileValue* record = find_record(*records, role);
    if (!record) return broken();
    return record;
}

// The first (at most 8) "members_" references of a template record.
Result<std::vector<std::string>> member_target_roles(const ProfileValue& profile, std::string_view segment,
                                                     std::size_t position) {
    // Reads the unmodified template profile, not the graph being rebuilt, so position means
    // template position.
    const ProfileValue& owners = profile["graph"]["owners"];
    auto it = owners.find(segment);
    if (it == owners.end() || !it->is_array() || position >= it->size()) return broken();
    // A copy, because record_fields takes a mutable value and profile is const.
    ProfileValue record = (*it)[position];
    const ProfileValue* fields = record_fields(record);
    if (!fields) return broken();
    std::vector<std::string> roles;
    for (const ProfileValue& f : *fields) {
        // At most eight members are kept. Fields that are not local-reference members_ fields are
        // passed over, but a member without a string target_role is broken.
        if (roles.size() == 8) break;
        const ProfileValue* policy = profile_member(f, "policy");
        const ProfileValue* name = profile_member(f, "name");
        const ProfileValue* target = profile_member(f, "target_role");
        if (!policy || *policy != "local-reference" || !name || !name->is_string() ||
            !name->get_ref<const std::string&>().starts_with("members_"))
            continue;
        if (!target || !target->is_string()) return broken();
        roles.push_back(target->get<std::string>());
    }
    return roles;
}

Status rewrite_member_lists(const ProfileValue& profile, ProfileValue& graph, std::size_t n) {
    // occ_each lists roles occurrence by occurrence: with n = 2, {26, 27} gives occ/0/26,
    // occ/0/27, occ/1/26, occ/1/27.
    auto occ_each = [n](std::initializer_list<std::size_t> positions) {
        std::vector<std::string> out;
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i : positions) out.push_back(occ_role(j, i));
        return out;
    };
    auto append = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto bases = [](std::size_t from, std::size_t to) {
        std::vector<std::string> out;
        for (std::size_t i = from; i <= to; ++i) out.push_back(base_role(i));
        return out;
    };

    PW_ASSIGN_OR_RETURN(ProfileValue* dc, segment_records(graph, kDc));
    const auto extra = occ_each({8});
    // A framing of nullopt writes the target count as the framing value too.
    PW_TRY(replace_member_list(*dc, "base/0", "document_extra_members", extra, std::nullopt));
    // For n = 2 the labels are base/13..base/19, occ/0/8, occ/1/8 and base/20, ten entries, so
    // grown_capacity(11, 12, 1, 10) stays 11.
    const auto labels = append(append(bases(13, 19), occ_each({8})), {base_role(20)});
    PW_TRY(replace_member_list(*dc, "base/1", "label_members", labels, grown_capacity(11, 12, 1, labels.size())));
    PW_ASSIGN_OR_RETURN(std::vector<std::string> members, member_target_roles(profile, kDc, 2));
    // base/22 sits after occurrence 0's pair, matching where record_layout places record 22,
    // between 21/0 and 21/1.
    members = append(members, {"occ/0/21", "occ/0/8", "base/22"});
    for (std::size_t j = 1; j < n; ++j) members = append(members, {occ_role(j, 21), occ_role(j, 8)});
    PW_TRY(replace_member_list(*dc, "base/2", "members", members, grown_capacity(12, 13, 1, members.size())));
    // Four contexts for n = 2 grow the capacity once: 2 is below 4, so it becomes max(3, 4) = 4.
    const auto contexts = occ_each({26, 27});
    PW_TRY(replace_member_list(*dc, "base/12", "context_members", contexts,
                               grown_capacity(2, 4, 2, contexts.size())));

    PW_ASSIGN_OR_RETURN(ProfileValue* graphics, segment_records(graph, kGraphics));
    PW_ASSIGN_OR_RETURN(std::vector<std::string> shown, member_target_roles(profile, kGraphics, 0));
    shown = append(shown, occ_each({10, 11}));
    PW_TRY(replace_member_list(*graphics, "base/0", "members", shown, grown_capacity(12, 13, 1, shown.size())));

    PW_ASSIGN_OR_RETURN(ProfileValue* browser, segment_records(graph, kBrowser));
    PW_TRY(replace_member_list(*browser, "base/4", "list", append(bases(6, 11), occ_each({12})), std::nullopt));

    PW_ASSIGN_OR_RETURN(ProfileValue* rx, segment_records(graph, kRx));
    PW_TRY(replace_member_list(*rx, "base/0", "rx_members", occ_each({2}), std::nullopt));

    ProfileValue* root = find_record(*dc, "base/2");
    if (!root) return broken();
    // Example n = 3: flags 0, words 16 and 13, and the browser terminal word 104 below.
    PW_TRY(set_field_value(*root, "header_flags_unknown", std::uint64_t{n == 1 ? 256u : 0u}));
    PW_TRY(set_field_value(*root, "root_word_unknown_3", std::uint64_t{2 * n + 10}));
    PW_TRY(set_field_value(*root, "root_word_unknown_4", std::uint64_t{n + 10}));
    ProfileValue* tree = find_record(*browser, "base/0");
    if (!tree) return broken();
    return set_field_value(*tree, "terminal_unknown_word", std::uint64_t{n + 101});
}

Status set_view_state(ProfileValue& graph, std::size_t n) {
    PW_ASSIGN_OR_RETURN(ProfileValue* view, segment_records(graph, kDesignView));
    // DesignView keeps its template order, so position 3 is base/3.
    if (view->size() < 4) return broken();
    ProfileValue* fields = record_fields((*view)[3]);
    if (!fields || fields->empty()) return broken();
    auto it = std::ranges::find_if(*fields, [](const ProfileValue& f) {
        const ProfileValue* name = profile_member(f, "name");
        return name && *name == "view_state_slot_count_candidate";
    });
    // The slot-count field must have a following field, which receives n + 32771.
    if (it == fields->end() || it + 1 == fields->end()) return broken();
    (*it)["value"] = std::uint64_t{n + 7};
    (*(it + 1))["value"] = std::uint64_t{n + 32771};
    // Every appended slot is a renamed copy of the field that was last before the loop. Example n
    // = 2 sets 9 and 32773 and adds slot 8 only; n = 1 adds none.
    const ProfileValue last = fields->back();
    for (std::size_t s = 8; s <= n + 6; ++s) {
        ProfileValue copy = last;
        copy["name"] = fmt::format("view_state_packed_slot_unknown_{}", s);
        fields->push_back(std::move(copy));
    }
    return Ok{};
}

// Bounds are read as three minima then three maxima. Parts without bounds are skipped, and if none
// has any the result stays at plus and minus infinity.
std::array<double, 6> union_bounds(const AssemblyPlan& plan) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::array<double, 6> u{inf, inf, inf, -inf, -inf, -inf};
    for (const PlanDefinition& d : plan.definitions) {
        if (!d.part.bounds_cm) continue;
        const auto& b = *d.part.bounds_cm;
        for (std::size_t i = 0; i < 3; ++i) {
            // fmin and fmax return the other operand when one is NaN, so a NaN bound does not
            // spread into the union.
            u[i] = std::fmin(u[i], b[i]);
            u[i + 3] = std::fmax(u[i + 3], b[i + 3]);
        }
    }
    return u;
}

Status set_display_planes(ProfileValue& graph, const std::array<double, 6>& u) {
    PW_ASSIGN_OR_RETURN(ProfileValue* records, segment_records(graph, kGraphics));
    // Each plane gets a 5 % margin of the union's extent along its two axes.
    const double dx = u[3] - u[0], dy = u[4] - u[1], dz = u[5] - u[2];
    const double mx = 0.05 * dx, my = 0.05 * dy, mz = 0.05 * dz;
    // Plane 0 spans y and z, plane 1 spans z and a mirrored x, and plane 2 spans x and y. Example
    // x in 0..10: the margin is 0.5, so plane 1 runs from -10.5 to 0.5 along x.
    const std::array<std::array<double, 4>, 3> planes{{
        {u[1] - my, u[2] - mz, u[4] + my, u[5] + mz},
        {-(u[3] + mx), u[2] - mz, mx - u[0], u[5] + mz},
        {u[0] - mx, u[1] - my, u[3] + mx, u[4] + my},
    }};
    // Records are looked up by role, since the layout has placed per-occurrence records between
    // them.
    auto at = [&](std::size_t position) -> Result<ProfileValue*> {
        ProfileValue* r = find_record(*records, base_role(position));
        if (!r) return broken();
        return r;
    };
    for (std::size_t k = 0; k < 3; ++k) {
        const auto [a0, b0, a1, b1] = planes[k];
        // Corners go (a0,b0), (a0,b1), (a1,b1), (a1,b0); line i joins corner i to the next, and
        // the fourth closes back to the first.
        const std::array<std::array<double, 3>, 4> p{{{a0, b0, 0}, {a0, b1, 0}, {a1, b1, 0}, {a1, b0, 0}}};
        const std::array<double, 6> rectangle{a0, b0, 0, a1, b1, 0};
        // For plane k the records are base/(k+2), the mesh at 39 + 14k, lines at 40..43 + 14k,
        // points at 44..47 + 14k, the named record at 48 + 14k and the property at 176 + 5k. For k
        // = 1 that is 3, 53, 54-57, 58-61, 62 and 181.
        PW_ASSIGN_OR_RETURN(ProfileValue* container, at(k + 2));
        PW_TRY(set_numbered_values(*container, "plane_container_numbers", rectangle));
        std::array<double, 12> mesh{};
        for (std::size_t i = 0; i < 4; ++i) std::copy(p[i].begin(), p[i].end(), mesh.begin() + 3 * i);
        PW_ASSIGN_OR_RETURN(ProfileValue* vertices, at(39 + 14 * k));
        PW_TRY(set_numbered_values(*vertices, "mesh_vertices_number", mesh));
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& q = p[(i + 1) % 4];
            const std::array<double, 6> line{p[i][0], p[i][1], p[i][2], q[0], q[1], q[2]};
            PW_ASSIGN_OR_RETURN(ProfileValue* l, at(40 + 14 * k + i));
            PW_TRY(set_numbered_values(*l, "line_numbers", line));
            PW_ASSIGN_OR_RETURN(ProfileValue* pt, at(44 + 14 * k + i));
            PW_TRY(set_numbered_values(*pt, "point_numbers", p[i]));
        }
        PW_ASSIGN_OR_RETURN(ProfileValue* named, at(48 + 14 * k));
        // The named numbers hold corner (a0, b1) and the width a1 - a0 along the first axis.
        PW_TRY(set_numbered_values(*named, "named_numbers", std::array<double, 6>{a0, b1, 0, a1 - a0, 0, 0}));
        PW_ASSIGN_OR_RETURN(ProfileValue* property, at(176 + 5 * k));
        PW_TRY(set_numbered_values(*property, "property_value_candidate_0", rectangle));
    }
    return Ok{};
}

// The first field of that name must hold a number; an absent or non-numeric value is broken.
Result<double> field_number(ProfileValue& record, std::string_view name) {
    ProfileValue* fields = record_fields(record);
    if (!fields) return broken();
    for (const ProfileValue& f : *fields) {
        const ProfileValue* n = profile_member(f, "name");
        const ProfileValue* v = profile_member(f, "value");
        if (n && *n == name) {
            if (!v || !v->is_number()) return broken();
            return v->get<double>();
        }
    }
    return broken();
}

Status set_camera(ProfileValue& graph, const std::array<double, 6>& u) {
    PW_ASSIGN_OR_RETURN(ProfileValue* camera, record_in(graph, kDesignView, "base/2"));
    std::array<double, 14> c{};
    // All 14 template numbers are read before any is written, so each update uses template values.
    for (std::size_t i = 0; i < c.size(); ++i) {
        PW_ASSIGN_OR_RETURN(c[i], field_number(*camera, fmt::format("camera_number_{}", i)));
    }
    const double dx = u[3] - u[0], dy = u[4] - u[1], dz = u[5] - u[2];
    const double x = (u[0] + u[3]) / 2, y = (u[1] + u[4]) / 2, z = (u[2] + u[5]) / 2;
    // s is the root mean square of the three extents: a 2 x 2 x 2 box centred at (1, 1, 1) gives s
    // = 2.
    const double s = std::sqrt((dx * dx + dy * dy + dz * dz) / 3);
    // Numbers 0 to 2 move to the centre, and 3 to 5 keep their template offset from 0 to 2 scaled
    // by s. Numbers 6, 7, 9 and 10 scale by s, while 8 and 11 to 13 keep their template values.
    const std::pair<int, double> updates[] = {{0, x},         {3, x + (c[3] - c[0]) * s}, {1, y},
                                              {4, y + (c[4] - c[1]) * s}, {2, z}, {5, z + (c[5] - c[2]) * s},
                                              {6, c[6] * s},  {7, c[7] * s},  {9, c[9] * s}, {10, c[10] * s}};
    for (const auto& [i, v] : updates) PW_TRY(set_field_value(*camera, fmt::format("camera_number_{}", i), number(v)));
    return Ok{};
}

Status replan_nodes(const ProfileValue& profile, ProfileValue& graph, ProfileValue& tables, std::size_t n) {
    // tables.owners holds one table per segment. replan_key_pages relies on the shape checks made
    // here, so it runs after this.
    if (!tables.is_object() || !tables.contains("owners") || !tables["owners"].is_array()) return broken();
    for (ProfileValue& table : tables["owners"]) {
        const ProfileValue* name = profile_member(table, "name");
        if (!name || !name->is_string() || !table.contains("nodes") || !table["nodes"].is_array()) return broken();
        // The old list is copied because table["nodes"] is replaced once the new list is complete.
        const ProfileValue old = table["nodes"];
        ProfileValue nodes = ProfileValue::array();
        // Old node order is mapped through plan_owner_nodes, the same copy rule the registry node
        // texts use.
        for (const NodeCopy& copy : plan_owner_nodes(name->get_ref<const std::string&>(), n, old.size())) {
            ProfileValue node = old[copy.index];
            const ProfileValue* owner = profile_member(node, "target_owner");
            if (!owner || !owner->is_string()) return broken();
            PW_ASSIGN_OR_RETURN(std::uint64_t ordinal, unsigned_of(profile_member(node, "target_ordinal")));
            // target_ordinal is a template position, so it is resolved in the original profile and
            // then looked up by role in the rebuilt graph.
            const ProfileValue& templates = profile["graph"]["owners"];
            auto seg = templates.find(owner->get_ref<const std::string&>());
            if (seg == templates.end() || !seg->is_array() || ordinal >= seg->size()) return broken();
            const ProfileValue* role = profile_member((*seg)[ordinal], "role");
            if (!role || !role->is_string()) return broken();
            // The role lookup needs the template role texts to match those
            // allocate_segment_members assigned, with occ/0/ becoming occ/j/ for repeated nodes.
            const std::string sought = copy.occurrence ? occurrence_text(role->get_ref<const std::string&>(), *copy.occurrence)
                                                       : role->get<std::string>();
            PW_ASSIGN_OR_RETURN(ProfileValue* records, segment_records(graph, owner->get_ref<const std::string&>()));
            const std::optional<std::size_t> p = find_position(*records, sought);
            if (!p) return broken();
            const ProfileValue& target = (*records)[*p];
            // Node and target must carry equal class values.
            if (profile_member(target, "class") == nullptr || profile_member(node, "class") == nullptr ||
                *profile_member(target, "class") != *profile_member(node, "class"))
                return broken();
            const ProfileValue* key = profile_member(target, "assigned_key");
            // A target without assigned_key gives the node a null key; target_ordinal becomes the
            // record's new position.
            node["key"] = key ? *key : ProfileValue(nullptr);
            node["target_ordinal"] = static_cast<std::uint64_t>(*p);
            nodes.push_back(std::move(node));
        }
        table["nodes"] = std::move(nodes);
    }
    return Ok{};
}

Status replan_key_pages(ProfileValue& graph, ProfileValue& tables, std::size_t n) {
    PW_ASSIGN_OR_RETURN(ProfileValue* rx, segment_records(graph, kRx));
    // Counted after fill_definitions_and_occurrences, so the Rx record count includes the m
    // definition records.
    const std::uint64_t rx_records = rx->size();
    for (ProfileValue& table : tables["owners"]) {
        const std::string name = table["name"].get<std::string>();
        std::uint64_t allocator = 0;
        std::vector<std::uint64_t> state;
        if (name == kDc) {
            // Each segment's allocator and six-entry registry state follow from n: for n = 1, Dc
            // gets allocator 41 and state {0, 3, 1, 37, 37, 6}.
            allocator = 6 * n + 35;
            state = {0, n == 1 ? 3u : 4u, 1, 6 * n + 31, 6 * n + 31, 2 * n + 4};
        } else if (name == kRx) {
            allocator = 3 * n + 3;
            state = {0, 2, 1, rx_records, 3 * n + 3, 1};
        } else if (name == kBrowser) {
            allocator = n + 111;
            state = {0, 4, 1, n + 24, n + 25, n + 12};
        } else if (name == kGraphics) {
            allocator = 3 * n + 159;
            state = {0, 5, 1, 10 * n + 194, 3 * n + 69, n + 9};
        } else {
            // Tables of other segments are left unchanged.
            continue;
        }
        ProfileValue* meta6 = table.contains("meta6") ? &table["meta6"] : nullptr;
        if (!meta6 || !meta6->is_object()) return broken();
        PW_ASSIGN_OR_RETURN(std::uint64_t old, unsigned_of(profile_member(*meta6, "allocator")));
        if (!meta6->contains("blocks") || !(*meta6)["blocks"].is_array() || (*meta6)["blocks"].empty()) return broken();
        ProfileValue& block = (*meta6)["blocks"][0];
        if (!block.contains("selected_ids") || !block["selected_ids"].is_array()) return broken();
        // Ids below the old allocator's page of eight are kept, and every id from that page's
        // start to the end of the new allocator's page is added. Example old 45, new 47: the base
        // is 40, and ids 40 to 47 are added.
        const std::uint64_t base = old / 8 * 8;
        std::vector<std::uint64_t> ids;
        for (const ProfileValue& id : block["selected_ids"]) {
            PW_ASSIGN_OR_RETURN(std::uint64_t v, unsigned_of(&id));
            if (v < base) ids.push_back(v);
        }
        for (std::uint64_t v = base; v <= allocator / 8 * 8 + 7; ++v) ids.push_back(v);
        std::ranges::sort(ids);
        // Sorting and dropping duplicates keeps the list ascending.
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        block["selected_ids"] = ids;
        (*meta6)["allocator"] = allocator;
        table["registry_state"] = state;
    }
    return Ok{};
}

Status fill_definitions_and_occurrences(ProfileValue& graph, const AssemblyPlan& plan) {
    PW_ASSIGN_OR_RETURN(ProfileValue* rx, segment_records(graph, kRx));
    // The Rx base/8 record is the definition template. It is removed and m copies named def/0
    // onward take its place, so with m = 0 it disappears.
    const std::optional<std::size_t> at = find_position(*rx, "base/8");
    if (!at) return broken();
    // Copied before the erase destroys the original.
    const ProfileValue definition_template = (*rx)[*at];
    rx->erase(rx->begin() + static_cast<std::ptrdiff_t>(*at));
    for (std::size_t k = 0; k < plan.definitions.size(); ++k) {
        ProfileValue record = definition_template;
        record["role"] = fmt::format("def/{}", k);
        // Inserting at *at + k keeps def/0..def/{m-1} in order.
        rx->insert(rx->begin() + static_cast<std::ptrdiff_t>(*at + k), std::move(record));
    }
    std::vector<std::string> definitions;
    for (std::size_t k = 0; k < plan.definitions.size(); ++k) {
        const PlanDefinition& d = plan.definitions[k];
        std::vector<std::string> targets;
        for (std::size_t j = 0; j < plan.occurrences.size(); ++j)
            if (plan.occurrences[j].reference_id == d.reference_id) targets.push_back(occ_role(j, 9));
        const std::string role = fmt::format("def/{}", k);
        PW_TRY(replace_member_list(*rx, role, "part_members", targets, std::nullopt));
        ProfileValue* record = find_record(*rx, role);
        if (!record) return broken();
        PW_TRY(set_field_value(*record, "part_display_name", d.part.display_name));
        // Both numbers are 1-based definition positions.
        PW_TRY(set_field_value(*record, "part_state_unknown_0", std::uint64_t{k + 1}));
        PW_TRY(set_field_value(*record, "part_bom_id", std::uint64_t{k + 1}));
        definitions.push_back(role);
    }
    PW_TRY(replace_member_list(*rx, "base/6", "rx_definitions", definitions, std::nullopt));
    PW_ASSIGN_OR_RETURN(ProfileValue* list, record_in(graph, kRx, "base/6"));
    PW_TRY(set_field_value(*list, "rx_definition_count_candidate", std::uint64_t{plan.definitions.size()}));

    for (std::size_t j = 0; j < plan.occurrences.size(); ++j) {
        const PlanOccurrence& o = plan.occurrences[j];
        // reference_id is also a 1-based index into definitions, so 0 or a value past the end is
        // broken. So is a definition without bounds, which union_bounds would only skip.
        if (o.reference_id == 0 || o.reference_id > plan.definitions.size()) return broken();
        const auto& bounds = plan.definitions[o.reference_id - 1].part.bounds_cm;
        if (!bounds) return broken();
        // Each occurrence's name goes to Dc record 25 and Browser record 12; its part's bounds go
        // to Dc records 27 and 36 and Rx record 5.
        PW_ASSIGN_OR_RETURN(ProfileValue* dc_name, record_in(graph, kDc, occ_role(j, 25)));
        PW_TRY(set_field_value(*dc_name, "display_name", o.name));
        PW_ASSIGN_OR_RETURN(ProfileValue* browser_name, record_in(graph, kBrowser, occ_role(j, 12)));
        PW_TRY(set_field_value(*browser_name, "display_name", o.name));
        PW_ASSIGN_OR_RETURN(ProfileValue* box, record_in(graph, kDc, occ_role(j, 27)));
        PW_TRY(set_numbered_values(*box, "bounds_coordinate", *bounds));
        PW_ASSIGN_OR_RETURN(ProfileValue* context, record_in(graph, kDc, occ_role(j, 36)));
        PW_TRY(set_numbered_values(*context, "context_bounds_coordinate", *bounds));
        PW_ASSIGN_OR_RETURN(ProfileValue* rx_box, record_in(graph, kRx, occ_role(j, 5)));
        PW_TRY(set_numbered_values(*rx_box, "rx_bounds_coordinate", *bounds));
    }
    return Ok{};
}

std::string_view field_name(const ProfileValue& field) {
    const ProfileValue* name = profile_member(field, "name");
    // Missing or non-string names give an empty view, so name comparisons simply fail to match.
    return name && name->is_string() ? std::string_view(name->get_ref<const std::string&>()) : std::string_view();
}

}  // namespace

// Positions the segment's rule does not name are dropped, as are those at or past count. Example
// Browser with count 12 and n = 2: 0, 1, 2, 3/0, 3/1, then 4..11, thirteen nodes. Dc keeps 0..2,
// then all copies of 3 before all copies of 4. Graphics keeps 0..7, then the copies of 8. Other
// segments copy every node once.
std::vector<NodeCopy> plan_owner_nodes(std::string_view segment, std::size_t n, std::size_t count) {
    std::vector<NodeCopy> out;
    auto plain = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < count; ++i) out.push_back({i, std::nullopt});
    };
    auto each = [&](std::size_t i) {
        if (i < count)
            for (std::size_t j = 0; j < n; ++j) out.push_back({i, j});
    };
    if (segment == kBrowser) {
        plain(0, 3);
        each(3);
        plain(4, 12);
    } else if (segment == kDc) {
        plain(0, 3);
        each(3);
        each(4);
    } else if (segment == kGraphics) {
        plain(0, 8);
        each(8);
    } else {
        plain(0, count);
    }
    return out;
}

std::string occurrence_text(std::string_view text, std::size_t j) {
    // Every "occ/0/" is replaced left to right, wherever it appears: with j = 3, "occ/0/21"
    // becomes "occ/3/21", while "occ/10/5" is unchanged. j = 0 returns the text as it was.
    constexpr std::string_view from = "occ/0/";
    const std::string to = fmt::format("occ/{}/", j);
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find(from, at);
        if (found == std::string_view::npos) break;
        out.append(text.substr(at, found - at)).append(to);
        at = found + from.size();
    }
    out.append(text.substr(at));
    return out;
}

std::uint64_t grown_capacity(std::uint64_t start, std::uint64_t first, std::uint64_t step, std::uint64_t count) {
    std::uint64_t cap = start;
    std::uint64_t n = first;
    // Capacity grows by half at each step but at least to n, which rises by step. Example (12, 13,
    // 1, 20): 12 becomes 18, then 27. A count at or below start returns start.
    while (cap < count) {
        cap = std::max(cap + cap / 2, n);
        n += step;
    }
    return cap;
}

Status replace_member_list(ProfileValue& records, std::string_view role, std::string_view prefix,
                          const std::vector<std::string>& targets, std::optional<std::uint64_t> framing) {
    // Classes are collected from all records before the list changes. On a repeated role, the
    // first record's class is kept.
    std::map<std::string, ProfileValue> class_of;
    for (const ProfileValue& r : records) {
        const ProfileValue* rr = profile_member(r, "role");
        const ProfileValue* cls = profile_member(r, "class");
        if (rr && rr->is_string() && cls) class_of.emplace(rr->get<std::string>(), *cls);
    }
    ProfileValue* record = find_record(records, role);
    if (!record) return broken();
    ProfileValue* fields = record_fields(*record);
    if (!fields) return broken();
    // A member list is a run of four fields starting at prefix_marker, the second holding the
    // member count and the third a framing value, followed by that many member fields.
    const std::string marker = fmt::format("{}_marker", prefix);
    auto at = std::ranges::find_if(*fields, [&](const ProfileValue& f) { return field_name(f) == marker; });
    if (at == fields->end()) return broken();
    const std::size_t m = static_cast<std::size_t>(at - fields->begin());
    // Needs at least one member field after the four-field header.
    if (m + 4 >= fields->size()) return broken();
    PW_ASSIGN_OR_RETURN(std::uint64_t old_count, unsigned_of(profile_member((*fields)[m + 1], "value")));
    // An empty old list is rejected because its first member is the model every new member is
    // copied from.
    if (old_count == 0 || m + 4 + old_count > fields->size()) return broken();
    const ProfileValue member = (*fields)[m + 4];
    std::vector<ProfileValue> run((*fields).begin() + static_cast<std::ptrdiff_t>(m),
                                  (*fields).begin() + static_cast<std::ptrdiff_t>(m + 4));
    run[1]["value"] = std::uint64_t{targets.size()};
    // Without framing, the framing value equals the new count.
    run[2]["value"] = framing.value_or(targets.size());
    for (std::size_t k = 0; k < targets.size(); ++k) {
        auto cls = class_of.find(targets[k]);
        // Every target must be the role of a record in the same records array.
        if (cls == class_of.end()) return broken();
        ProfileValue copy = member;
        copy["name"] = fmt::format("{}_{}", prefix, k);
        copy["target_class"] = cls->second;
        copy["target_role"] = targets[k];
        run.push_back(std::move(copy));
    }
    ProfileValue rebuilt = ProfileValue::array();
    // Fields before the run and after the old members stay in place. Example: a marker at 5 with 3
    // old members has fields 5 to 11 replaced by the 4 header fields and one field per target.
    for (std::size_t i = 0; i < m; ++i) rebuilt.push_back(std::move((*fields)[i]));
    for (ProfileValue& f : run) rebuilt.push_back(std::move(f));
    for (std::size_t i = m + 4 + old_count; i < fields->size(); ++i) rebuilt.push_back(std::move((*fields)[i]));
    *fields = std::move(rebuilt);
    return Ok{};
}

Result<ProfileValue> allocate_segment_members(const ProfileValue& profile, std::size_t m, std::size_t n) {
    if (!profile.is_object() || !profile.contains("graph")) return broken();
    ProfileValue graph = profile["graph"];
    if (!graph.is_object() || !graph.contains("owners") || !graph.contains("registry_nodes")) return broken();
    graph["occurrence_count"] = std::uint64_t{n};
    graph["reference_count"] = std::uint64_t{m};

    // Each registry node list holds role texts and is rebuilt with the same copy rule as the
    // tables; repeated entries get occ/0/ rewritten for their occurrence.
    for (auto& [segment, list] : graph["registry_nodes"].items()) {
        if (!list.is_array()) return broken();
        ProfileValue nodes = ProfileValue::array();
        for (const NodeCopy& copy : plan_owner_nodes(segment, n, list.size())) {
            const ProfileValue& text = list[copy.index];
            if (!text.is_string()) return broken();
            nodes.push_back(copy.occurrence ? occurrence_text(text.get_ref<const std::string&>(), *copy.occurrence)
                                            : text.get<std::string>());
        }
        list = std::move(nodes);
    }

    for (auto& [segment, templates] : graph["owners"].items()) {
        // Templates come from the profile because the graph's list is replaced below.
        const ProfileValue source = profile["graph"]["owners"][segment];
        if (!source.is_array()) return broken();
        PW_ASSIGN_OR_RETURN(std::vector<NodeCopy> layout, record_layout(segment, n));
        ProfileValue records = ProfileValue::array();
        for (const NodeCopy& copy : layout) {
            if (copy.index >= source.size()) return broken();
            ProfileValue record = source[copy.index];
            if (!copy.occurrence) {
                // Fixed records keep their template key. Only keyed per-occurrence records get a
                // derived one, and a null or absent key stays as it is.
                record["role"] = base_role(copy.index);
            } else {
                const std::size_t j = *copy.occurrence;
                record["role"] = occ_role(j, copy.index);
                const ProfileValue* key = profile_member(record, "assigned_key");
                if (key && !key->is_null()) {
                    PW_ASSIGN_OR_RETURN(std::uint64_t template_key, unsigned_of(key));
                    PW_ASSIGN_OR_RETURN(std::uint64_t k, occurrence_key(segment, copy.index, j, n, template_key));
                    record["assigned_key"] = k;
                }
                PW_TRY(edit_occurrence_fields(record, segment, copy.index, j));
            }
            records.push_back(std::move(record));
        }
        templates = std::move(records);
    }

    // Member lists are rewritten only once every occ/j/i record exists, since replace_member_list
    // looks each target's class up by role.
    PW_TRY(rewrite_member_lists(profile, graph, n));
    PW_TRY(set_view_state(graph, n));
    return graph;
}

Result<ProfileValue> allocate_ufrx_fields(const ProfileValue& profile, const AssemblyPlan& plan,
                                          const std::array<double, 6>& bounds) {
    if (!profile.contains("ufrx_fields") || !profile["ufrx_fields"].is_array()) return broken();
    const ProfileValue& fields = profile["ufrx_fields"];
    constexpr std::string_view kReference = "reference_0_";
    constexpr std::string_view kOccurrence = "occurrence_0_";
    // Fields named reference_0_* form the per-definition group and occurrence_0_* the
    // per-occurrence group. Each group is emitted in full, once per definition or occurrence,
    // where its first field stands.
    std::vector<const ProfileValue*> reference_group;
    std::vector<const ProfileValue*> occurrence_group;
    for (const ProfileValue& f : fields) {
        // Every field must carry a string name.
        if (!profile_member(f, "name") || !profile_member(f, "name")->is_string()) return broken();
        if (field_name(f).starts_with(kReference)) reference_group.push_back(&f);
        if (field_name(f).starts_with(kOccurrence)) occurrence_group.push_back(&f);
    }
    const std::size_t m = plan.definitions.size();
    const std::size_t n = plan.occurrences.size();
    // counters[k] counts the occurrences of definition k seen so far, so c is 1 for a part's first
    // occurrence.
    std::vector<std::uint32_t> counters(m, 0);
    ProfileValue out = ProfileValue::array();

    for (const ProfileValue& f : fields) {
        const std::string_view name = field_name(f);
        if (name.starts_with(kReference)) {
            // Later group members are skipped when met, since they were emitted with the first.
            if (&f != reference_group.front()) continue;
            for (std::size_t k = 0; k < m; ++k) {
                const PlanDefinition& d = plan.definitions[k];
                std::uint64_t uses = 0;
                for (const PlanOccurrence& o : plan.occurrences) uses += o.reference_id == d.reference_id;
                for (const ProfileValue* g : reference_group) {
                    const std::string rest(field_name(*g).substr(kReference.size()));
                    ProfileValue copy = *g;
                    copy["name"] = fmt::format("reference_{}_{}", k, rest);
                    const ProfileValue* policy = profile_member(*g, "policy");
                    // part-path fields also record which definition they belong to.
                    if (policy && *policy == "part-path") copy["reference_index"] = std::uint64_t{k};
                    if (rest == "reference_id") copy["value"] = d.reference_id;
                    else if (rest == "document_id") copy["value"] = d.part.document_id;
                    else if (rest == "revision_id") copy["value"] = d.part.database_revision_id;
                    else if (rest == "occurrence_count") copy["value"] = uses;
                    out.push_back(std::move(copy));
                }
            }
            continue;
        }
        if (name.starts_with(kOccurrence)) {
            if (&f != occurrence_group.front()) continue;
            for (std::size_t j = 0; j < n; ++j) {
                const PlanOccurrence& o = plan.occurrences[j];
                if (o.reference_id == 0 || o.reference_id > m) return broken();
                const AuthoredPart& part = plan.definitions[o.reference_id - 1].part;
                const std::uint32_t c = ++counters[o.reference_id - 1];
                // The last four characters of the relative path are cut for tag 5, so
                // "x/Plate.ipt" becomes "x/Plate"; a shorter path is broken.
                if (part.relative_path.size() < 4) return broken();
                const std::optional<std::string> key = uuid_v5_text(part.document_id, kReferenceKeyName);
                if (!key) return broken();
                for (const ProfileValue* g : occurrence_group) {
                    const std::string rest(field_name(*g).substr(kOccurrence.size()));
                    // Repeat occurrences of a part (c > 1) omit any field whose name contains
                    // section_0_tag_28_, _30_, _44_ or _45_. Below, they also set sections 0 and 1
                    // to 16 instead of 20.
                    if (c > 1 && std::ranges::any_of(std::array{28, 30, 44, 45}, [&](int t) {
                            return rest.find(fmt::format("section_0_tag_{}_", t)) != std::string::npos;
                        }))
                        continue;
                    ProfileValue copy = *g;
                    copy["name"] = fmt::format("occurrence_{}_{}", j, rest);
                    if (rest == "title") copy["value"] = o.name;
                    else if (rest == "section_0_0" || rest == "section_0_1") copy["value"] = c == 1 ? 20u : 16u;
                    else if (rest == "header_value") copy["value"] = std::uint64_t{j + 1};
                    else if (rest == "title_marker") copy["value"] = c;
                    else if (rest == "reference_id") copy["value"] = o.reference_id;
                    else if (rest == "occurrence_id") copy["value"] = std::uint64_t{j + 1};
                    else if (rest == "section_0_tag_3_property_value") copy["value"] = part.document_id;
                    else if (rest == "section_0_tag_5_property_value")
                        copy["value"] = part.relative_path.substr(0, part.relative_path.size() - 4);
                    else if (rest == "section_0_tag_2_property_value") copy["value"] = *key;
                    else if (rest == "section_0_tag_30_property_value" || rest == "section_1_tag_30_property_value")
                        copy["value"] = part.display_name;
                    out.push_back(std::move(copy));
                }
            }
            continue;
        }
        // Fields outside both groups are copied, with reference and occurrence counts set to m and
        // n.
        ProfileValue copy = f;
        if (name == "representation_reference_count" || name == "reference_count") copy["value"] = std::uint64_t{m};
        else if (name == "representation_placement_count" || name == "occurrence_count") copy["value"] = std::uint64_t{n};
        else if (name.starts_with("final_bounds_coordinate_")) {
            const std::string_view digits = name.substr(std::string_view("final_bounds_coordinate_").size());
            // The suffix must be one digit from 0 to 5, indexing the minima x, y, z and then the
            // maxima; infinite bounds are written as null.
            if (digits.size() != 1 || digits[0] < '0' || digits[0] > '5') return broken();
            copy["value"] = number(bounds[static_cast<std::size_t>(digits[0] - '0')]);
        }
        out.push_back(std::move(copy));
    }
    return out;
}

Result<AssemblyAllocation> allocate_from_profile(const ProfileValue& profile, const AssemblyPlan& plan) {
    const ProfileValue* schema = profile_member(profile, "schema");
    const ProfileValue* name = profile_member(profile, "profile");
    // Only schema 1 with the expected profile name is accepted; anything else gets its own error
    // text, not the broken-profile one.
    if (!schema || !schema->is_number_unsigned() || schema->get<std::uint64_t>() != 1 || !name || *name != kIamProfileName)
        return Error(std::string(kUnsupportedIamDefaults));
    const std::size_t m = plan.definitions.size();
    const std::size_t n = plan.occurrences.size();
    PW_ASSIGN_OR_RETURN(ProfileValue graph, allocate_segment_members(profile, m, n));
    // Definitions and occurrences are filled after allocation, since they look records up by their
    // occ/j/i roles. They come before the tables are replanned, which read final positions and
    // keys.
    PW_TRY(fill_definitions_and_occurrences(graph, plan));
    const std::array<double, 6> u = union_bounds(plan);
    PW_TRY(set_display_planes(graph, u));
    PW_TRY(set_camera(graph, u));
    PW_ASSIGN_OR_RETURN(ProfileValue* document, record_in(graph, kDc, "base/0"));
    PW_TRY(set_field_value(*document, "document_name", plan.document_name));

    if (!profile.contains("tables")) return broken();
    // Tables are copied from the profile and replanned against the finished graph. replan_nodes
    // must run first, as replan_key_pages relies on its checks.
    ProfileValue tables = profile["tables"];
    PW_TRY(replan_nodes(profile, graph, tables, n));
    PW_TRY(replan_key_pages(graph, tables, n));

    PW_ASSIGN_OR_RETURN(ProfileValue fields, allocate_ufrx_fields(profile, plan, u));
    // Example m = 1, n = 2: 343 + 38 + 440 = 821 fields.
    if (fields.size() != 343 + 38 * m + 220 * n) return Error(std::string(kReferenceFieldCensus));
    AssemblyAllocation allocation = ProfileValue::object();
    allocation["graph"] = std::move(graph);
    allocation["tables"] = std::move(tables);
    allocation["ufrx_fields"] = std::move(fields);
    return allocation;
}

Result<AssemblyAllocation> allocate_fixed_assembly(const AssemblyPlan& plan) {
    // The profile is loaded afresh on every call.
    PW_ASSIGN_OR_RETURN(ProfileValue profile, load_assembly_profile());
    return allocate_from_profile(profile, plan);
}

}  // namespace plenwick::write
