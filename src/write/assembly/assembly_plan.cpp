/*
 * Builds, checks and reports the plan of a fixed assembly. new_assembly_plan, set_plan_part_number
 * and add_plan_occurrence grow an outline and reject bad names and conflicting parts.
 * assign_segment_roles then draws fresh GUIDs and turns the outline into numbered definitions and
 * occurrences. check_fixed_assembly_plan re-checks a whole plan before writing,
 * check_inspected_assembly compares the inspection of the written bytes with it, and the
 * serializers emit it as JSON. Every identity check uses a set seeded with the segments' reserved
 * contexts and the parts' own GUIDs, so no new identity can equal any of them.
 */
#include "write/assembly/assembly_plan.hpp"

#include <algorithm>
#include <map>

#include "assembly/name_fold.hpp"
#include "base/guid.hpp"
#include "base/text.hpp"

namespace plenwick::write {

// Order matters: assign_segment_roles creates segments in this order, and
// check_fixed_assembly_plan requires the plan's segments to match it index by index, by name and
// kind.
const std::array<SegmentRoleSpec, 8> kIamSegmentRoles{{
    {"AmDcSegment", "AmDcSegmentType", "ae26ac7d-cd33-11d3-b589-00902707c6f2"},
    {"AmGraphicsSegment", "AmGRxSegmentType", "ae26ac83-cd33-11d3-b589-00902707c6f2"},
    {"AmBrowserSegment", "AmBRxSegmentType", "ae26ac85-cd33-11d3-b589-00902707c6f2"},
    {"AmAppSegment", "AmAppSegmentType", "ae26ac87-cd33-11d3-b589-00902707c6f2"},
    {"NBNotebookSegment", "NotebookSegmentType", "ae26ac89-cd33-11d3-b589-00902707c6f2"},
    {"AmRxSegment", "AmRxSegmentType", "901b8282-3e43-11d5-8dce-00b0d03d3835"},
    {"AmBREPSegment", "AmBREPSegmentType", "38a42066-1ce6-11d6-8e0b-00b0d03d3835"},
    {"DesignViewSegment", "FWxDesignViewManagerType", "d25c16f6-229d-4df5-8539-a7c5f63edb55"},
}};

namespace {

// The limit counts UTF-16 units, not the bytes of the UTF-8 text.
constexpr std::size_t kMaxNameUnits = 255;

// C0 controls including NUL (0x00 to 0x1F), then DEL and the C1 range (0x7F to 0x9F).
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The code points of well-formed UTF-8 text (the module hands over only such text).
template <class Visit>
void for_each_code_point(std::string_view s, Visit visit) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte alone gives the sequence length; continuation bytes are not validated,
        // since the text is taken as well-formed.
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Keeps the lead byte's payload bits, then shifts in six bits per continuation byte: for
        // C3 A9 that is 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        visit(c);
        // The i + k bound above stops reading at the end of the text, and a step past the end
        // simply ends the loop.
        i += n;
    }
}

// Reserved contexts go into every identity set first, so neither a fresh nor a checked identity
// can reuse one.
void seed_reserved(std::set<std::string>& used) {
    for (const SegmentRoleSpec& role : kIamSegmentRoles) used.insert(std::string(role.reserved_context));
}

bool is_identity(const MatrixRows& m) {
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            if (!(m[r][c] == kIdentityMatrix[r][c])) return false;  // NaN fails, -0.0 passes
    return true;
}

// Accepts only text that parses, is not all zero, comes back unchanged through format_guid, and is
// not yet in seen; on success it joins seen, so later checks reject it as well.
Status check_plan_identity(const std::string& text, std::set<std::string>& seen) {
    const std::optional<GuidBytes> parsed = parse_guid(text);
    if (!parsed) return Error(std::string(kInvalidGuidText));
    const bool nil = std::ranges::all_of(*parsed, [](std::uint8_t b) { return b == 0; });
    if (nil || format_guid(*parsed) != text || seen.contains(text)) return Error(std::string(kInvalidIamIdentity));
    seen.insert(text);
    return Ok{};
}

}  // namespace

Status check_iam_name(std::string_view name) {
    bool control = false;
    // Scans every code point without stopping early; for C2 85 the decoded 0x85 lies in the C1
    // range and makes the name fail.
    for_each_code_point(name, [&](char32_t c) { control = control || is_control(c); });
    const std::size_t units = utf16_length(name);
    // Empty text, any control character, or more than 255 UTF-16 units all give the same error.
    if (name.empty() || control || units > kMaxNameUnits) return Error(std::string(kIamNameInvalid));
    return Ok{};
}

std::string fold_iam_text(std::string_view text) { return assembly::fold_name(text); }

Result<AssemblyOutline> new_assembly_plan(std::string_view document_name) {
    PW_TRY(check_iam_name(document_name));
    AssemblyOutline outline;
    outline.document_name = std::string(document_name);
    // The part number starts as the document name and stays so unless set_plan_part_number
    // replaces it.
    outline.part_number = outline.document_name;
    return outline;
}

Status set_plan_part_number(AssemblyOutline& outline, std::string_view part_number) {
    PW_TRY(check_iam_name(part_number));
    outline.part_number = std::string(part_number);
    return Ok{};
}

Status add_plan_occurrence(AssemblyOutline& outline, AuthoredPart part, std::string_view name) {
    PW_TRY(check_iam_name(name));
    // Checks run in this order, so a 33rd occurrence with a valid name fails on the count even if
    // its name also repeats.
    if (outline.entries.size() >= kMaxIamOccurrences) return Error(std::string(kIamOccurrenceNames));
    const std::string folded = fold_iam_text(name);
    // Names compare after folding, so "Bolt" and "bolt" count as duplicates.
    for (const OutlineOccurrence& e : outline.entries)
        if (fold_iam_text(e.name) == folded) return Error(std::string(kIamOccurrenceNames));
    const std::string folded_path = fold_iam_text(part.relative_path);
    // Paths equal after folding must be the very same path with the same digest: placing one part
    // again is accepted, but "Bolt.ipt" beside "bolt.ipt", or one path with other bytes, fails.
    for (const OutlineOccurrence& e : outline.entries) {
        if (fold_iam_text(e.part.relative_path) == folded_path &&
            (e.part.relative_path != part.relative_path || e.part.sha256 != part.sha256))
            return Error(std::string(kConflictingFilenames));
        // One document identity may appear under several paths only when the digest is the same.
        if (e.part.document_id == part.document_id && e.part.sha256 != part.sha256)
            return Error(std::string(kConflictingIdentity));
    }
    // Entry order becomes occurrence order and, by first use, definition order in
    // assign_segment_roles.
    outline.entries.push_back({std::move(part), std::string(name)});
    return Ok{};
}

// Draws until a value is new to used, discarding draws already taken; an error from the source
// ends the loop and is returned.
Result<std::string> fresh_unique_guid(std::set<std::string>& used, const GuidSource& source) {
    while (true) {
        PW_ASSIGN_OR_RETURN(GuidBytes drawn, source());
        std::string text = format_guid(drawn);
        if (used.insert(text).second) return text;
    }
}

Result<AssemblyPlan> assign_segment_roles(const AssemblyOutline& outline, const GuidSource& source) {
    std::set<std::string> used;
    // used holds the reserved contexts and every part's document and revision GUIDs, so the plan's
    // new identities differ from all of them and from each other.
    seed_reserved(used);
    for (const OutlineOccurrence& e : outline.entries) {
        used.insert(e.part.document_id);
        used.insert(e.part.database_revision_id);
    }
    AssemblyPlan plan;
    // Draw order is document, creation revision, then the eight segments in table order, so a
    // deterministic source yields the same assignment each time.
    PW_ASSIGN_OR_RETURN(plan.document_id, fresh_unique_guid(used, source));
    PW_ASSIGN_OR_RETURN(plan.creation_revision_id, fresh_unique_guid(used, source));
    for (const SegmentRoleSpec& role : kIamSegmentRoles) {
        PW_ASSIGN_OR_RETURN(std::string id, fresh_unique_guid(used, source));
        plan.segments.push_back({std::string(role.name), std::string(role.kind), std::move(id)});
    }
    for (std::size_t i = 0; i < outline.entries.size(); ++i) {
        const OutlineOccurrence& e = outline.entries[i];
        // Definitions are matched by exact relative path; add_plan_occurrence has already refused
        // paths that differ only in case.
        auto known = std::ranges::find_if(plan.definitions, [&](const PlanDefinition& d) {
            return d.part.relative_path == e.part.relative_path;
        });
        std::uint32_t reference_id = 0;
        if (known != plan.definitions.end()) {
            reference_id = known->reference_id;
        } else {
            // Reference ids are 1-based in order of first use: entries A, B, A give definitions
            // A=1 and B=2, and occurrences 1, 2, 3 refer to 1, 2, 1.
            reference_id = static_cast<std::uint32_t>(plan.definitions.size() + 1);
            plan.definitions.push_back({reference_id, e.part});
        }
        PlanOccurrence occurrence;
        // Occurrence ids are 1-based entry positions; grounded, visible and the identity matrix
        // keep their defaults.
        occurrence.occurrence_id = static_cast<std::uint32_t>(i + 1);
        occurrence.reference_id = reference_id;
        occurrence.name = e.name;
        plan.occurrences.push_back(std::move(occurrence));
    }
    plan.profile = std::string(kIamProfileName);
    // True only when there is at least one entry and every entry's part has bounds.
    plan.native_qualified = !outline.entries.empty() && std::ranges::all_of(outline.entries, [](const auto& e) {
        return e.part.bounds_cm.has_value();
    });
    plan.document_name = outline.document_name;
    plan.part_number = outline.part_number;
    return plan;
}

Status check_fixed_assembly_plan(const AssemblyPlan& plan) {
    PW_TRY(check_iam_name(plan.document_name));
    PW_TRY(check_iam_name(plan.part_number));
    const std::size_t n = plan.occurrences.size();
    const std::size_t m = plan.definitions.size();
    // m may not exceed n because every definition must be used by some occurrence, which is
    // checked at the end.
    if (plan.profile != kIamProfileName || n < 1 || n > kMaxIamOccurrences || m < 1 || m > n ||
        plan.segments.size() != kIamSegmentRoles.size())
        return Error(std::string(kUnsupportedIamProfile));

    // Seeded as in assign_segment_roles, so a plan's identities must avoid the reserved contexts,
    // the part GUIDs and each other.
    std::set<std::string> seen;
    seed_reserved(seen);
    for (const PlanDefinition& d : plan.definitions) {
        seen.insert(d.part.document_id);
        seen.insert(d.part.database_revision_id);
    }
    PW_TRY(check_plan_identity(plan.document_id, seen));
    PW_TRY(check_plan_identity(plan.creation_revision_id, seen));
    for (const SegmentRole& s : plan.segments) PW_TRY(check_plan_identity(s.id, seen));

    for (std::size_t i = 0; i < kIamSegmentRoles.size(); ++i)
        if (plan.segments[i].name != kIamSegmentRoles[i].name || plan.segments[i].kind != kIamSegmentRoles[i].kind)
            return Error(std::string(kInvalidSegmentRoles));

    // Maps each part document identity to the first digest seen for it; a later definition with
    // that identity but another digest fails.
    std::map<std::string, std::string> digest_of_identity;
    std::set<std::string> folded_paths;
    for (std::size_t i = 0; i < m; ++i) {
        const PlanDefinition& d = plan.definitions[i];
        auto [at, fresh] = digest_of_identity.try_emplace(d.part.document_id, d.part.sha256);
        if (!fresh && at->second != d.part.sha256) return Error(std::string(kConflictingIdentity));
        // Each definition must carry its 1-based position as reference id, have bounds, have a
        // path without '/', and have a folded path that no other definition has.
        if (d.reference_id != i + 1 || !d.part.bounds_cm || d.part.relative_path.find('/') != std::string::npos ||
            !folded_paths.insert(fold_iam_text(d.part.relative_path)).second)
            return Error(std::string(kDistinctDefinitions));
    }

    std::vector<std::size_t> uses(m, 0);
    std::set<std::string> folded_names;
    for (std::size_t i = 0; i < n; ++i) {
        const PlanOccurrence& o = plan.occurrences[i];
        PW_TRY(check_iam_name(o.name));
        // Occurrence ids must run 1..n in order, each reference id must name an existing
        // definition, and only grounded, visible, identity placements with distinct folded names
        // pass.
        if (o.occurrence_id != i + 1 || o.reference_id == 0 || o.reference_id > m || !o.grounded || !o.visible ||
            !is_identity(o.matrix_mm) || !folded_names.insert(fold_iam_text(o.name)).second)
            return Error(std::string(kIdentityOccurrencesOnly));
        ++uses[o.reference_id - 1];
    }
    // A count still at zero means no occurrence refers to that definition.
    if (std::ranges::find(uses, 0u) != uses.end()) return Error(std::string(kUnusedDefinition));
    return Ok{};
}

Status check_inspected_assembly(const InspectedAssembly& inspected, const AssemblyPlan& plan) {
    // Every mismatch below gives this single error.
    const Error failed{std::string(kInspectionFailed)};
    // An absent document identity compares unequal to the plan's text and fails.
    if (!inspected.is_assembly || inspected.diagnostics != 0 || inspected.document_id != plan.document_id)
        return failed;
    if (inspected.references.size() != plan.definitions.size() ||
        inspected.occurrences.size() != plan.occurrences.size())
        return failed;
    // References and occurrences are compared position by position, so the inspection must list
    // them in plan order; an absent title fails like a different one.
    for (std::size_t k = 0; k < plan.definitions.size(); ++k) {
        const InspectedReference& r = inspected.references[k];
        const PlanDefinition& d = plan.definitions[k];
        if (r.reference_id != d.reference_id || r.document_id != d.part.document_id) return failed;
    }
    for (std::size_t j = 0; j < plan.occurrences.size(); ++j) {
        const InspectedOccurrence& o = inspected.occurrences[j];
        const PlanOccurrence& p = plan.occurrences[j];
        if (o.occurrence_id != p.occurrence_id || o.reference_id != p.reference_id || o.title != p.name)
            return failed;
    }
    return Ok{};
}

void write_json(JsonWriter& w, const AuthoredPart& part) {
    w.begin_object();
    w.field("relative_path", part.relative_path);
    w.field("document_id", part.document_id);
    w.field("database_revision_id", part.database_revision_id);
    w.field("bytes", part.bytes);
    w.field("sha256", part.sha256);
    w.field("display_name", part.display_name);
    w.key("bounds_cm");
    // Missing bounds are written as JSON null rather than omitted, so the object always has the
    // same keys.
    if (part.bounds_cm) {
        w.begin_array();
        for (double v : *part.bounds_cm) w.value(v);
        w.end_array();
    } else {
        w.null_value();
    }
    w.end_object();
}

std::string serialize_authored_part(const AuthoredPart& part) {
    JsonWriter w;
    write_json(w, part);
    return w.text();
}

// Keys are written in this fixed order; each matrix is written as four arrays of four numbers, row
// by row.
std::string serialize_assembly_report(const AssemblyPlan& plan) {
    JsonWriter w;
    w.begin_object();
    w.field("profile", plan.profile);
    w.field("native_qualified", plan.native_qualified);
    w.field("document_name", plan.document_name);
    w.field("part_number", plan.part_number);
    w.field("document_id", plan.document_id);
    w.field("creation_revision_id", plan.creation_revision_id);
    w.key("segments");
    w.begin_array();
    for (const SegmentRole& s : plan.segments) {
        w.begin_object();
        w.field("name", s.name);
        w.field("kind", s.kind);
        w.field("id", s.id);
        w.end_object();
    }
    w.end_array();
    w.key("definitions");
    w.begin_array();
    for (const PlanDefinition& d : plan.definitions) {
        w.begin_object();
        w.field("reference_id", d.reference_id);
        w.key("part");
        write_json(w, d.part);
        w.end_object();
    }
    w.end_array();
    w.key("occurrences");
    w.begin_array();
    for (const PlanOccurrence& o : plan.occurrences) {
        w.begin_object();
        w.field("occurrence_id", o.occurrence_id);
        w.field("reference_id", o.reference_id);
        w.field("name", o.name);
        w.field("grounded", o.grounded);
        w.field("visible", o.visible);
        w.key("matrix_mm");
        w.begin_array();
        for (const auto& row : o.matrix_mm) {
            w.begin_array();
            for (double v : row) w.value(v);
            w.end_array();
        }
        w.end_array();
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return w.text();
}

}  // namespace plenwick::write
