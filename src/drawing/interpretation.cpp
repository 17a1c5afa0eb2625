/*
 * Maps each stored drawing record to an interpretation name and a decoder through a fixed table of
 * rows, each keyed by segment kind and record class and limited to some majors. A segment type
 * name is first reduced to one of six kinds. The rows of the record's class are then found through
 * a sorted index built on first use and tried in table order. The first row whose segment kind and
 * major rule both fit wins, and it may hand over to an alternative decoder at listed majors.
 * Decoding a record looks up the field profile of the segment's major, charges one unit of field
 * budget only once a row applies, and runs the decoder over the payload.
 */
#include "drawing/interpretation.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "drawing/class_ids.hpp"
#include "drawing/framing.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::drawing {

namespace {

// Which segment types a row applies to.
enum class Segments : std::uint8_t { doc_dc, sheet_dc, directory, app, sheet_sm, sheet_dl, sheet_dl_or_sm };

// At which majors a row applies. `all` is every supported major; `listed`
// names them in `majors`; `admission` asks the admission list of the
// framing rules; `view_placement` asks the profile's switch.
enum class Majors : std::uint8_t { all, listed, admission, view_placement };

// A rule plus up to three majors. The slots are read only through `contains`, which the `listed`
// rule and the alternative-decoder check use; `at` fills unused slots with 0.
struct MajorSet {
    Majors rule = Majors::all;
    std::array<std::uint8_t, 3> majors{};
    bool contains(std::uint8_t m) const { return majors[0] == m || majors[1] == m || majors[2] == m; }
};

constexpr MajorSet kAll{};
constexpr MajorSet kAdmission{Majors::admission, {}};
constexpr MajorSet kViewPlacement{Majors::view_placement, {}};
// Builds a `listed` set: at(26, 28) stores {26, 28, 0}.
constexpr MajorSet at(std::uint8_t a, std::uint8_t b = 0, std::uint8_t c = 0) { return {Majors::listed, {a, b, c}}; }

// One table entry. `decoder` is used wherever `majors` applies. `alternative`, when set, replaces
// it at the majors in `alternative_majors`, which are tested with `contains` whatever their rule
// field holds.
struct Row {
    Segments segments;
    GuidBytes class_id;
    std::string_view interpretation;
    RecordDecoder decoder;
    MajorSet majors;
    // Where the same class is read by another decoder at some majors.
    RecordDecoder alternative = nullptr;
    MajorSet alternative_majors{Majors::listed, {}};
};

// Several classes and decoders share these interpretation names, so a name alone does not pick a
// decoder.
constexpr std::string_view kSheetPlacement = "sheet_placement_candidate";
constexpr std::string_view kLocalDisplay = "sheet_local_display_candidate";
constexpr std::string_view kExternalDisplay = "sheet_external_display_candidate";
constexpr std::string_view kTransformedDisplay = "sheet_local_transformed_display_candidate";

using S = Segments;

// Order matters: for one class, rows are tried in the order written here and the first fitting row
// wins. A class may appear in several rows to give different segment kinds different major rules.
// The point marker, for example, applies at every major in sheet_sm segments but only at major 26
// in sheet_dl segments.
const std::array kRows = {
    Row{S::doc_dc, class_id("d37c90cb-11d0-fa16-6000-0dbd861c3cb0"), "document_sheet_list_candidate", read_document_sheet_list, kAll},
    Row{S::doc_dc, class_id("a200fb76-11d1-6107-0008-70bdec18db09"), "sheet_segment_links_candidate", read_sheet_segment_links, kAll},
    Row{S::sheet_dc, class_id("d37c90cd-11d0-fa16-6000-0dbd861c3cb0"), "sheet_name_candidate", read_sheet_name, kAll},
    Row{S::directory, class_id("3e9f410e-11d2-6481-6000-708a806bceb0"), "font_table_candidate", read_font_table, kAll},
    Row{S::app, class_id("c1ab98dd-4ed8-5d1f-22c5-51841631b75e"), "layer_definition_candidate", read_layer_definition, kAll},
    Row{S::sheet_sm, class_id("f4a2f948-11d1-7bd2-0008-7abdec18db09"), "sheet_space_candidate", read_sheet_space, kAll},
    Row{S::sheet_sm, class_id("d2d8dc28-11d1-ae0f-6000-108a806bceb0"), kSheetPlacement, read_sheet_placement, kAll},
    Row{S::sheet_sm, class_id("82303d42-11d1-c02b-6000-188a806bceb0"), kSheetPlacement, read_sheet_placement, kAll},
    Row{S::sheet_sm, class_id("8a6d1381-11d1-6b56-6000-38bd861c3cb0"), kSheetPlacement, read_view_placement, kViewPlacement},
    Row{S::sheet_sm, class_id("62a8e6a8-11d1-ad4b-6000-108a806bceb0"), kSheetPlacement, read_border_placement, at(24, 26, 28)},
    Row{S::sheet_sm, class_id("576520b3-11d1-a496-6000-1b8aeb49cdb0"), kSheetPlacement, read_sketch_placement, kAll},
    Row{S::sheet_sm, class_id("69c12b31-11d2-1c34-6000-1c9feb49cdb0"), kSheetPlacement, read_sketch_placement, kAdmission},
    Row{S::sheet_sm, class_id("6589a70e-11d1-a4a7-6000-2fa5602d6bb0"), kSheetPlacement, read_sketch_placement, kAdmission},
    Row{S::sheet_sm, class_id("02f8872d-11d6-938b-1000-4d979f8d7ab5"), "stored_view_bitmap_candidate", read_stored_view_bitmap, kAll},
    Row{S::sheet_sm, class_id("41305114-11d2-6450-6000-b4856c2387b0"), "stored_point_marker_candidate", read_stored_point_marker, kAll},
    Row{S::sheet_dl, class_id("41305114-11d2-6450-6000-b4856c2387b0"), "stored_point_marker_candidate", read_stored_point_marker, at(26)},
    Row{S::sheet_sm, class_id("5741c02f-4467-1e22-0ba3-53bd0da0bc81"), "stored_image_candidate", read_stored_image, kAll},
    Row{S::sheet_sm, class_id("028c9254-11d1-e176-6000-2bb209e1b5b0"), kLocalDisplay, read_local_display, kAll},
    Row{S::sheet_sm, class_id("5eb510c2-11d2-7068-6000-f191790357b0"), kLocalDisplay, read_local_display, kAll},
    Row{S::sheet_sm, class_id("5e4e86c7-11d0-fe3f-6000-0dbd351c3cb0"), kLocalDisplay, read_local_display, kAll},
    Row{S::sheet_sm, class_id("c0ca9b69-11d2-54d6-6000-4ab209e1b5b0"), kLocalDisplay, read_local_display, at(26, 28)},
    Row{S::sheet_sm, class_id("648cd16a-11d1-c06c-6000-24b209e1b5b0"), kLocalDisplay, read_local_display, at(26, 28)},
    Row{S::sheet_sm, class_id("45a1b92d-11d2-6538-6000-4fb209e1b5b0"), kLocalDisplay, read_local_display, at(26, 28)},
    Row{S::sheet_sm, class_id("f5a6ed7a-11d4-7c69-6000-69b782b6fbb0"), kLocalDisplay, read_local_display, at(26)},
    Row{S::sheet_sm, class_id("35ecb98a-419c-f0d7-262b-dc98b8750e13"), kLocalDisplay, read_local_display, at(26)},
    Row{S::sheet_sm, class_id("d8727ce0-11d5-d313-1000-1198b78b7ab5"), kLocalDisplay, read_local_display, at(26)},
    Row{S::sheet_sm, class_id("9b3499d1-11d1-8626-6000-27bd351c3cb0"), kLocalDisplay, read_local_display, kAdmission},
    Row{S::sheet_sm, class_id("b86459e3-11d4-f88c-1000-cdab7dd247b5"), kLocalDisplay, read_leader_display, kAll},
    Row{S::sheet_sm, class_id("8deaf986-11d4-3763-6000-61b782b6fbb0"), kLocalDisplay, read_leader_display, at(26, 28)},
    Row{S::sheet_sm, class_id("025e3388-4cbb-8851-7d1c-b0876dcb2a07"), kLocalDisplay, read_leader_display, kAdmission},
    Row{S::sheet_sm, class_id("b2d41a36-4a3a-cc6b-07d7-8b8a7ece02ce"), kExternalDisplay, read_leader_display, at(26)},
    Row{S::sheet_sm, class_id("05a6bf7b-45c2-fb50-9998-0ab04f9c8c86"), kExternalDisplay, read_leader_display, kAdmission},
    Row{S::sheet_sm, class_id("d0eee1ba-11d2-1cd5-0008-84ba1088db09"), kTransformedDisplay, read_table_display, kAll},
    Row{S::sheet_sm, class_id("4e52b139-11d1-d3ba-6000-46bead9287b0"), kTransformedDisplay, read_table_display, kAdmission},
    Row{S::sheet_dl_or_sm, class_id("48eb8607-11d2-070c-6000-f99ac5361ab0"), "display_attributes_candidate", read_display_attributes, kAll},
    Row{S::sheet_dl_or_sm, class_id("f2fb355d-42d4-07c8-a07b-e085474d8be7"), "layer_binding_candidate", read_layer_binding, kAll},
    Row{S::sheet_dl, class_id("b32bf6a3-11d2-09f4-6000-f99ac5361ab0"), "display_boolean_candidate", read_display_boolean, kAll},
    Row{S::sheet_dl, class_id("b32bf6ac-11d2-09f4-6000-f99ac5361ab0"), "stroke_override_candidate", read_stroke_override, kAll},
    Row{S::sheet_dl, class_id("48eb8608-11d2-070c-6000-f99ac5361ab0"), "display_color_candidate", read_display_color_record, kAll},
    Row{S::sheet_dl_or_sm, class_id("a79eaccf-11d1-c281-6000-a38ab46bceb0"), "display_group_candidate", read_display_group, kAll},
    Row{S::sheet_dl_or_sm, class_id("a79eacd5-11d1-c281-6000-a38ab46bceb0"), "stored_text_candidate", read_stored_text, kAll},
    Row{S::sheet_dl_or_sm, class_id("a79eaccb-11d1-c281-6000-a38ab46bceb0"), "stored_polyline_candidate", read_stored_polyline, kAll},
    Row{S::sheet_dl_or_sm, class_id("a79eacc7-11d1-c281-6000-a38ab46bceb0"), "stored_line_candidate", read_stored_line, kAll},
    Row{S::sheet_dl, class_id("a79eaccc-11d1-c281-6000-a38ab46bceb0"), "stored_arc_candidate", read_stored_arc, kAll},
    Row{S::sheet_sm, class_id("a79eaccc-11d1-c281-6000-a38ab46bceb0"), "stored_arc_candidate", read_stored_arc, kAll,
        read_stored_arc_fillable, at(26)},
    Row{S::sheet_dl, class_id("a79eaccd-11d1-c281-6000-a38ab46bceb0"), "stored_circle_candidate", read_stored_circle, kAll},
    // Major-29 sheet segments store filled circles with the same suffix
    // byte 1 as majors 26 and 28.
    Row{S::sheet_sm, class_id("a79eaccd-11d1-c281-6000-a38ab46bceb0"), "stored_circle_candidate", read_stored_circle, kAll,
        read_stored_circle_fillable, at(26, 28, 29)},
    Row{S::sheet_dl, class_id("d3a55702-11d1-ebbb-62ae-0297584063da"), "stored_bspline_candidate", read_stored_spline, kAdmission},
    Row{S::sheet_dl, class_id("afd5ceeb-11d1-e071-0008-87a406e5dc09"), "stored_ellipse_candidate", read_stored_ellipse, kAdmission},
    Row{S::sheet_dl, class_id("a79eacd2-11d1-c281-6000-a38ab46bceb0"), "stored_triangles_candidate", read_stored_triangles, at(26)},
    Row{S::sheet_sm, class_id("a79eacd2-11d1-c281-6000-a38ab46bceb0"), "stored_triangles_candidate", read_stored_triangles, at(26, 28, 29)},
};

// Maps a kind to its stored type name. The dual kind answers with the sheet_dl name only, and
// `interpretation_keys` adds its sheet_sm pair separately.
constexpr std::string_view segment_type_name(Segments s) {
    switch (s) {
        case S::doc_dc: return "DlDocDcSegmentType";
        case S::sheet_dc: return "DlSheetDcSegmentType";
        case S::directory: return "DlDirectorySegmentType";
        case S::app: return "AppSegmentType";
        case S::sheet_sm: return "DlSheetSmSegmentType";
        case S::sheet_dl:
        case S::sheet_dl_or_sm: return "DlSheetDlSegmentType";
    }
    // Reached only for a value outside the enumerators; it keeps every path returning.
    return {};
}

// Reverses `segment_type_name` over the six concrete kinds. The dual kind is left out, so a
// segment never resolves to it; dual rows are matched by `row_segments_match` instead. Any other
// type name gives nullopt, and then `find_interpretation` gives nullopt too.
std::optional<Segments> segment_kind(std::string_view type_name) {
    for (Segments s : {S::doc_dc, S::sheet_dc, S::directory, S::app, S::sheet_sm, S::sheet_dl})
        if (type_name == segment_type_name(s)) return s;
    return std::nullopt;  // the BRx and attribute segments are never interpreted
}

// A dual row fits segments of either sheet kind, and every other row needs its exact kind. For
// example, a sheet_dl_or_sm row fits a sheet_sm segment, but a sheet_dl row does not.
bool row_segments_match(Segments row, Segments segment) {
    if (row == S::sheet_dl_or_sm) return segment == S::sheet_dl || segment == S::sheet_sm;
    return row == segment;
}

// Row positions by class, sorted by class then position, built once: every
// stored record is looked up here, most of them without a row.
std::span<const std::size_t> rows_of_class(const GuidBytes& class_id) {
    // Sorting (class, position) pairs keeps the rows of one class adjacent and in ascending table
    // position, so the returned span preserves table order. Splitting the pairs into parallel
    // vectors lets equal_range compare classes alone. As a function-local static, the index is
    // built once.
    static const auto index = [] {
        std::vector<std::pair<GuidBytes, std::size_t>> by_class;
        for (std::size_t i = 0; i < kRows.size(); ++i) by_class.emplace_back(kRows[i].class_id, i);
        std::ranges::sort(by_class);
        std::pair<std::vector<GuidBytes>, std::vector<std::size_t>> split;
        for (const auto& [id, i] : by_class) {
            split.first.push_back(id);
            split.second.push_back(i);
        }
        return split;
    }();
    const auto& [ids, positions] = index;
    // equal_range finds the run of equal classes, and its offsets into `ids` select the same run
    // in `positions`. A class with no row gives an empty span.
    const auto [first, last] = std::equal_range(ids.begin(), ids.end(), class_id);
    return std::span<const std::size_t>(positions).subspan(static_cast<std::size_t>(first - ids.begin()),
                                                           static_cast<std::size_t>(last - first));
}

// Decides one major rule for one profile. `admission` defers to the framing rules and passes the
// class itself, so one row's rule can admit some classes and not others at the same major.
// `view_placement` ignores the major and follows the profile's switch.
bool applies(const MajorSet& set, const DrawingFieldProfile& profile, const GuidBytes& class_id) {
    switch (set.rule) {
        case Majors::all: return true;
        case Majors::listed: return set.contains(profile.major);
        case Majors::admission: return class_guid_admitted(profile.admits_any_class, profile.major, class_id);
        case Majors::view_placement: return profile.view_placement_interpreted;
    }
    return false;
}

}  // namespace

// Walks the table in order and gives one pair per row. Dual rows give a second sheet_sm pair,
// because their type name covers only sheet_dl.
std::vector<InterpretationKey> interpretation_keys() {
    std::vector<InterpretationKey> keys;
    for (const Row& row : kRows) {
        keys.push_back({segment_type_name(row.segments), row.class_id});
        if (row.segments == S::sheet_dl_or_sm) keys.push_back({segment_type_name(S::sheet_sm), row.class_id});
    }
    return keys;
}

// Reads no payload and charges nothing. For example, an arc record in a sheet_sm segment at major
// 26 matches the sheet_sm arc row, whose alternative majors hold 26, so the fillable arc decoder
// is returned. At major 28 the same row returns the plain arc decoder.
std::optional<Interpretation> find_interpretation(std::string_view segment_type, const GuidBytes& class_id,
                                                  const DrawingFieldProfile& profile) {
    const std::optional<Segments> segment = segment_kind(segment_type);
    if (!segment) return std::nullopt;
    for (std::size_t index : rows_of_class(class_id)) {
        const Row& row = kRows[index];
        // A row that fails on segment kind or major is skipped, not final: a later row of the same
        // class may still fit.
        if (!row_segments_match(row.segments, *segment)) continue;
        if (!applies(row.majors, profile, class_id)) continue;
        // The alternative is weighed only after the row's own major rule has passed.
        const bool alternative = row.alternative && row.alternative_majors.contains(profile.major);
        return Interpretation{row.interpretation, alternative ? row.alternative : row.decoder};
    }
    // Reached for a class with no rows or when no row fits both the segment kind and the major.
    return std::nullopt;
}

Result<std::optional<DrawingRecord>> decode_drawing_record(std::string_view segment_type, const SegmentDecodeInfo& segment,
                                                           const GuidBytes& class_id, std::uint64_t ordinal,
                                                           ByteView payload, SpanEvidence source,
                                                           std::uint64_t& field_budget) {
    // An unsupported major fails here, before any look-up, even for records that would have had no
    // interpretation.
    const DrawingFieldProfile* profile = get_drawing_field_profile(segment.major);
    if (!profile) return Error(std::string(kUnsupportedFieldProfile));
    const std::optional<Interpretation> interpretation = find_interpretation(segment_type, class_id, *profile);
    // Returns an empty optional without charging, so uninterpreted records cost no field budget.
    if (!interpretation) return std::optional<DrawingRecord>();
    // One unit per interpreted record, charged before decoding. If the budget is spent, the error
    // returns and the decoder never runs.
    PW_TRY(charge_work(field_budget, 1));
    // The decoder reads the payload through this reader and spends the same budget by reference.
    // It also receives the segment's types, the record's start offset and an empty field list to
    // fill.
    RecordDecodeContext ctx{*profile, segment.types, StructReader(payload), source.start_offset, field_budget, {}};
    // A decoder error is returned as is, and the charges already made stay spent.
    PW_TRY(interpretation->decoder(ctx));
    // The fields move out of the context into the record, together with the profile name, the
    // interpretation name and the caller's ordinal.
    return std::optional<DrawingRecord>(DrawingRecord{class_id, std::move(source), std::move(ctx.fields), profile->name,
                                                      interpretation->name, ordinal});
}

}  // namespace plenwick::drawing
