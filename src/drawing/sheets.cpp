/*
 * Finds a drawing's sheets: one sheet-list record among qualifying document segments holds
 * reference words, each naming a sheet definition record of that same segment by ordinal. For each
 * definition it reads the name, then searches every sheet-space segment for those whose single
 * space record resolves back to that definition; a sheet with exactly one such segment takes its
 * size from the space record. One work counter, started from max_reference_visits, and one
 * DisplayReferenceCache serve the whole list, so cost spent on earlier sheets limits later ones.
 * Errors travel up to read_drawing_sheets, which turns them into diagnostics instead of failing.
 */
#include "drawing/sheets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "base/enum_words.hpp"
#include "base/guid.hpp"
#include "drawing/display_fields.hpp"
#include "drawing/display_references.hpp"
#include "drawing/scene.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::drawing {
namespace {

// Both tables list words in their enum's declaration order.
constexpr EnumWords<SheetListStatus, 2> kListWords{{"unavailable", "stored_order_unverified_state"}};
constexpr EnumWords<SheetStatus, 2> kSheetWords{{"unavailable", "bound_unverified_state"}};

constexpr std::string_view kDocumentType = "DlDocDcSegmentType";
constexpr std::string_view kSheetSpaceType = "DlSheetSmSegmentType";
constexpr std::string_view kSheetListInterpretation = "document_sheet_list_candidate";
constexpr std::string_view kSheetDefinitionInterpretation = "sheet_segment_links_candidate";
constexpr std::string_view kSheetSpaceInterpretation = "sheet_space_candidate";
// Marks a local reference word; sheet references must carry it with a non-zero remainder.
constexpr std::uint32_t kLocalBit = 0x80000000u;

Error error_of(std::string_view text) { return Error(std::string(text)); }

bool qualifies(const DrawingSegment& s, std::string_view type) {
    // A segment takes part only when framed, of one of these six majors and of the requested kind;
    // others are skipped without any diagnostic.
    static constexpr std::uint8_t kMajors[] = {23, 24, 26, 28, 29, 31};
    return s.status == SegmentStatus::framed && std::ranges::find(kMajors, s.major) != std::end(kMajors) &&
           s.kind == type;
}

struct SheetList {
    const DrawingSegment* segment = nullptr;
    const DrawingRecord* record = nullptr;
};

// Exactly one sheet-list record must exist across all qualifying document segments; a second one
// anywhere, even in another segment, fails with the same text as none at all.
Result<SheetList> find_sheet_list(const DrawingInventory& inventory, std::uint64_t& work) {
    SheetList found;
    bool ambiguous = false;
    for (const DrawingSegment& segment : inventory.segments) {
        if (!qualifies(segment, kDocumentType)) continue;
        // Each qualifying segment is charged its record count before its records are scanned.
        PW_TRY(charge_work(work, segment.records.size()));
        for (const DrawingRecord& r : segment.records) {
            if (r.interpretation != kSheetListInterpretation) continue;
            ambiguous = ambiguous || found.record != nullptr;
            found = {&segment, &r};
        }
    }
    if (!found.record || ambiguous) return error_of(kMissingSheetList);
    return found;
}

// The whole segment is scanned so a duplicate ordinal is caught; a duplicate, or a single match of
// the wrong interpretation, gives the ambiguous-or-unsupported error, and no match gives
// not-decoded.
Result<const DrawingRecord*> find_definition(const DrawingSegment& document, std::uint64_t ordinal,
                                             std::uint64_t& work) {
    PW_TRY(charge_work(work, document.records.size()));
    const DrawingRecord* found = nullptr;
    for (const DrawingRecord& r : document.records) {
        if (r.ordinal != ordinal) continue;
        if (found) return error_of(kAmbiguousSheetDefinition);
        found = &r;
    }
    if (!found) return error_of(kSheetDefinitionNotDecoded);
    if (found->interpretation != kSheetDefinitionInterpretation) return error_of(kAmbiguousSheetDefinition);
    return found;
}

struct SpaceBindingCandidate {
    const DrawingSegment* segment = nullptr;
    const DrawingRecord* space = nullptr;
    std::vector<SpanEvidence> sources;
};

// Sheet-space segments whose one space record refers back to the definition.
// Failed word reads and resolutions only leave a segment unbound.
Result<std::vector<SpaceBindingCandidate>> find_bindings(const DrawingInventory& inventory,
                                                         const DrawingSegment& document, std::uint64_t definition,
                                                         std::uint64_t& work, DisplayReferenceCache& cache) {
    std::vector<SpaceBindingCandidate> bindings;
    for (const DrawingSegment& segment : inventory.segments) {
        // Every segment costs one unit even when it does not qualify; a qualifying one then also
        // costs its record count.
        PW_TRY(charge_work(work, 1));
        if (!qualifies(segment, kSheetSpaceType)) continue;
        PW_TRY(charge_work(work, segment.records.size()));
        const DrawingRecord* space = nullptr;
        std::size_t spaces = 0;
        for (const DrawingRecord& r : segment.records)
            if (r.interpretation == kSheetSpaceInterpretation) space = &r, ++spaces;
        // Zero or several space records leave the segment unbound.
        if (spaces != 1) continue;
        Result<std::uint32_t> reference = display_word(space->fields, "definition_reference");
        if (!reference) continue;
        Result<ResolvedDisplayObject> resolved =
            resolve_display_reference(inventory, segment, *reference, kDocumentType, work, cache);
        if (!resolved) continue;
        // Both segment id and ordinal must match, so a space record pointing at another
        // definition, or at the same ordinal in another document segment, does not bind.
        if (resolved->segment->id == document.id && resolved->record->ordinal == definition)
            bindings.push_back({&segment, space, std::move(resolved->sources)});
    }
    // All matches are returned; read_sheet accepts only exactly one.
    return bindings;
}

Result<DrawingSheet> read_sheet(const DrawingInventory& inventory, const SheetList& list, std::uint32_t word,
                                std::uint64_t index, std::uint64_t& work, DisplayReferenceCache& cache) {
    // Strips the local bit and subtracts one, so word 0x80000005 gives ordinal 4; read_sheet_list
    // rejects words at or below kLocalBit, so the subtraction never wraps.
    const std::uint64_t ordinal = (word & ~kLocalBit) - 1;
    PW_ASSIGN_OR_RETURN(const DrawingRecord* definition, find_definition(*list.segment, ordinal, work));
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* name_field, find_display_field(definition->fields, "name"));
    const auto* name = std::get_if<std::string>(name_field);
    if (!name) return error_of(kInvalidSheetName);
    // Name length counts against the same work counter.
    PW_TRY(charge_work(work, name->size()));

    DrawingSheet sheet;
    // Ids are unique within the list because repeated words are rejected before this point, so no
    // two sheets share an ordinal.
    sheet.id = fmt::format("sheet-{}-{}", format_guid(list.segment->id), ordinal);
    sheet.index = index;
    sheet.name = *name;
    sheet.definition_segment = list.segment->id;
    sheet.definition_record = ordinal;
    sheet.sources = {list.record->source, definition->source};

    PW_ASSIGN_OR_RETURN(std::vector<SpaceBindingCandidate> bindings,
                        find_bindings(inventory, *list.segment, ordinal, work, cache));
    // No binding, or more than one, is not an error: the sheet is kept with status unavailable, no
    // space segment or size, and this diagnostic.
    if (bindings.size() != 1) {
        sheet.diagnostics.push_back(kMissingSheetBinding);
        return sheet;
    }
    SpaceBindingCandidate& bound = bindings.front();
    PW_ASSIGN_OR_RETURN(const std::span<const double> extent,
                        display_numbers(bound.space->fields, "origin_and_extent_candidate", 4));
    // Only the last two numbers are used as the sheet size; a zero, negative or NaN width or
    // height fails the whole list, not just this sheet.
    if (!(extent[2] > 0) || !(extent[3] > 0)) return error_of(kInvalidSheetExtent);
    sheet.status = SheetStatus::bound_unverified_state;
    sheet.space_segment = bound.segment->id;
    sheet.size_in_source_units = std::array<double, 2>{extent[2], extent[3]};
    // Sources end up as list record, definition record, the resolution's own sources, then the
    // space record.
    for (SpanEvidence& e : bound.sources) sheet.sources.push_back(std::move(e));
    sheet.sources.push_back(bound.space->source);
    return sheet;
}

Result<std::vector<DrawingSheet>> read_sheet_list(const DrawingInventory& inventory, const DrawingLimits& limits) {
    // One budget for the whole list; every charge below, in every helper, draws on this counter.
    std::uint64_t work = limits.max_reference_visits;
    PW_TRY(charge_work(work, inventory.segments.size()));
    PW_ASSIGN_OR_RETURN(const SheetList list, find_sheet_list(inventory, work));
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* value,
                        find_display_field(list.record->fields, "sheet_references_candidate"));
    const auto* words = std::get_if<std::vector<std::uint32_t>>(value);
    // Any value type other than a word list fails the list.
    if (!words) return error_of(kInvalidDisplayReferences);
    // The count is checked against max_sheets before any sheet is read.
    if (words->size() > limits.max_sheets) return error_of(kSheetLimitExceeded);
    PW_TRY(charge_work(work, words->size()));

    // Shared across all sheets, so resolutions repeated by later sheets' searches can reuse
    // earlier results.
    DisplayReferenceCache cache;
    std::unordered_set<std::uint32_t> seen;
    std::vector<DrawingSheet> sheets;
    for (std::uint64_t k = 0; k < words->size(); ++k) {
        const std::uint32_t v = (*words)[k];
        // Rejects words without the local bit, the bare bit alone (which would leave zero before
        // the subtraction in read_sheet) and any word already seen in the list.
        if (v <= kLocalBit || !seen.insert(v).second) return error_of(kInvalidSheetReference);
        // A failure in any sheet fails the whole list; k, the position in the stored list, becomes
        // the sheet's index.
        PW_ASSIGN_OR_RETURN(DrawingSheet sheet, read_sheet(inventory, list, v, k, work, cache));
        sheets.push_back(std::move(sheet));
    }
    PW_TRY(charge_work(work, 1));
    return sheets;
}

}  // namespace

std::string_view word(SheetListStatus s) { return kListWords.word(s); }
std::string_view word(SheetStatus s) { return kSheetWords.word(s); }

DrawingSheets read_drawing_sheets(const DrawingInventory& inventory, const Limits& limits,
                                  const DrawingLimits& drawing_limits) {
    DrawingSheets out;
    Status valid = validate_limits(limits);
    // Drawing limits are checked only when the general limits pass, so at most one validation
    // error is reported.
    if (valid) valid = validate_drawing_limits(drawing_limits);
    if (!valid) {
        // The default diagnostics already hold the unverified-units note, so the error text comes
        // after it.
        out.diagnostics.push_back(valid.error_text());
        return out;
    }
    Result<std::vector<DrawingSheet>> sheets = read_sheet_list(inventory, drawing_limits);
    if (!sheets) {
        out.diagnostics.push_back(sheets.error_text());
        return out;
    }
    // Only a fully read list gets this status; every failure path leaves it unavailable with no
    // sheets.
    out.status = SheetListStatus::stored_order_unverified_state;
    out.sheets = std::move(*sheets);
    return out;
}

void write_json(JsonWriter& w, const DrawingSheet& sheet) {
    w.begin_object();
    w.field("id", sheet.id);
    w.field("index", sheet.index);
    w.field("name", sheet.name);
    w.field("definition_segment", format_guid(sheet.definition_segment));
    w.field("definition_record", sheet.definition_record);
    w.field("status", sheet.status);
    w.key("space_segment");
    // Sheets without a binding write null for both space segment and size.
    if (sheet.space_segment) w.value(format_guid(*sheet.space_segment)); else w.null_value();
    w.key("size_in_source_units");
    if (sheet.size_in_source_units) {
        w.begin_array();
        for (double x : *sheet.size_in_source_units) w.value(x);
        w.end_array();
    } else {
        w.null_value();
    }
    w.key("sources");
    w.begin_array();
    for (const SpanEvidence& e : sheet.sources) write_json(w, e.materialize());
    w.end_array();
    w.key("diagnostics");
    w.begin_array();
    for (std::string_view d : sheet.diagnostics) w.value(d);
    w.end_array();
    w.end_object();
}

void write_json(JsonWriter& w, const DrawingSheets& sheets) {
    w.begin_object();
    w.field("status", sheets.status);
    // Written as unqualified with null length unit and scale for every list, since nothing here
    // reads physical units.
    w.field("qualified", false);
    w.null_field("length_unit");
    w.null_field("millimeters_per_unit");
    w.key("sheets");
    w.begin_array();
    for (const DrawingSheet& s : sheets.sheets) write_json(w, s);
    w.end_array();
    w.key("diagnostics");
    w.begin_array();
    for (const std::string& d : sheets.diagnostics) w.value(d);
    w.end_array();
    w.end_object();
}

}  // namespace plenwick::drawing
