/*
 * Decodes each record of one segment that has a known layout, then stores the typed results on
 * that record. observe_record walks the payload with a RecordWalk, either through the layout's
 * steps via read_step or, for the step-less kernel carrier, through observe_kernel_carrier, then
 * runs the reader's structure check. Each reference produced is resolved against an index of
 * record ordinals built once from the segment's records before any record is changed. A failing
 * record gets a warning diagnostic and an unavailable status, and the work budget is checked after
 * each record.
 */
#include "part/record_observations.hpp"

#include <algorithm>
#include <utility>

#include "part/kernel_observation.hpp"
#include "part/record_layouts.hpp"
#include "part/record_walk.hpp"

namespace plenwick::part {

namespace {

using detail::Op;
using detail::RecordWalk;
using detail::Step;

// Value of the preceding word step that switches body_word_34 to a reference.
constexpr std::uint32_t kBodyReferenceForm = 0xC20;
// A reference word with all bits set; resolve marks it sentinel, whatever the ordinal lookup
// found.
constexpr std::uint32_t kSentinel = 0xFFFFFFFFu;
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::string_view kUnknownSuffix = "unknown_suffix";

// Form a reads 4+2+4+4+4+4+4 = 26 bytes and ends in header_word_22. Form b swaps that last word
// for two references, 4+2+4+4+4+4+4+4 = 30 bytes.
Status read_header(RecordWalk& w, bool form_b) {
    PW_TRY(w.word("header_state"));
    PW_TRY(w.small("header_id"));
    PW_TRY(w.reference("next_reference"));
    PW_TRY(w.word("header_flags"));
    PW_TRY(w.word("header_word_14"));
    PW_TRY(w.reference("context_reference"));
    if (!form_b) {
        PW_TRY(w.word("header_word_22"));
        return Ok{};
    }
    PW_TRY(w.reference("parent_reference"));
    PW_TRY(w.reference("sibling_reference"));
    return Ok{};
}

// `last_word` is the value of the step before, which "body_word_34" depends on.
Status read_step(RecordWalk& w, const Step& s, std::uint32_t& last_word) {
    // Copied because most walk methods take their name by value and consume it; reference_list
    // uses the step's view directly.
    std::string name(s.name);
    switch (s.op) {
        case Op::header_a: return read_header(w, false);
        case Op::header_b: return read_header(w, true);
        case Op::word: {
            // Only word steps update last_word. Reference, byte and other steps leave it
            // unchanged, so body_word_34 sees the latest word step.
            PW_ASSIGN_OR_RETURN(last_word, w.word(std::move(name)));
            return Ok{};
        }
        case Op::small: PW_TRY(w.small(std::move(name))); return Ok{};
        case Op::byte: PW_TRY(w.byte(std::move(name))); return Ok{};
        case Op::boolean: {
            PW_ASSIGN_OR_RETURN(std::uint8_t v, w.byte(std::move(name)));
            // The byte's observation has already been pushed, but an error drops every field of
            // the record, so nothing partial survives.
            if (v > 1) return Error(std::string(s.error));
            return Ok{};
        }
        case Op::number: return w.number(std::move(name));
        case Op::guid: return w.guid(std::move(name));
        case Op::text: return w.text(std::move(name));
        case Op::reference: PW_TRY(w.reference(std::move(name))); return Ok{};
        case Op::reference_list: return w.reference_list(s.name);
        case Op::schema: {
            PW_ASSIGN_OR_RETURN(std::uint32_t v, w.word(std::move(name)));
            if (v != kRecordSchema) return Error(std::string(s.error));
            return Ok{};
        }
        case Op::body_word_34:
            // Chooses the read width from the earlier word: both forms take 4 bytes, but only the
            // reference form adds a PartRecordReference.
            if (last_word == kBodyReferenceForm) {
                PW_TRY(w.reference(std::move(name)));
            } else {
                PW_TRY(w.word(std::move(name)));
            }
            return Ok{};
        // rest cannot fail; it records the remaining bytes even when none remain.
        case Op::unknown_suffix: w.rest(std::move(name)); return Ok{};
    }
    // Reached only for an Op value outside the listed cases.
    internal_fault("unknown record layout step");
}

// Holds a record's results until the whole walk succeeds, so a failing record receives none of
// them.
struct Observed {
    std::vector<WireObservation> fields;
    std::vector<PartRecordReference> references;
    std::optional<PartKernelObservation> kernel;
};

// Any failed step, kernel-carrier read or structure check returns an error, and the caller then
// marks the record unavailable.
Result<Observed> observe_record(const PartRecordFraming& record, const detail::RecordLayout& layout,
                                const Limits& limits, std::uint64_t& work) {
    RecordWalk w(record.payload, record.payload_source);
    Observed out;
    if (layout.steps.empty()) {
        PW_ASSIGN_OR_RETURN(out.kernel,
                            detail::observe_kernel_carrier(w, record.payload, record.payload_source, limits, work));
    } else {
        // Starts at 0, so a body_word_34 step with no earlier word step always reads a plain word.
        std::uint32_t last_word = 0;
        for (const Step& s : layout.steps) PW_TRY(read_step(w, s, last_word));
    }
    // Runs after the last step, so a payload that the steps leave unfinished fails as a whole
    // record.
    PW_TRY(w.reader().finish_structure());
    out.fields = std::move(w.fields());
    out.references = std::move(w.references());
    return out;
}

// Record ordinals to the position of their record, ordered by ordinal.
using OrdinalIndex = std::vector<std::pair<std::uint64_t, std::size_t>>;

// Pairs are sorted by ordinal, then by position. If two records share an ordinal, the lookup finds
// the one at the lower position.
OrdinalIndex index_ordinals(const std::vector<PartRecordFraming>& records) {
    OrdinalIndex index;
    index.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) index.emplace_back(records[i].ordinal, i);
    std::ranges::sort(index);
    return index;
}

// A stored word counts records from 1; 0, with or without bit 31, is null.
void resolve(PartRecordReference& ref, const OrdinalIndex& index, const std::vector<PartRecordFraming>& records) {
    // Bit 31 is ignored when counting: 0x80000005 and 0x00000005 both give m = 5, which is ordinal
    // 4.
    const std::uint32_t m = ref.value & ~kHighBit;
    if (m == 0) {
        ref.resolution = Resolution::null;
        return;
    }
    const std::uint64_t ordinal = m - 1;
    // Searching with position 0 lands on the first pair of that ordinal, if any.
    auto it = std::ranges::lower_bound(index, std::pair{ordinal, std::size_t{0}});
    if (it != index.end() && it->first == ordinal) {
        ref.target_ordinal = ordinal;
        ref.target_class = records[it->second].class_id;
        ref.resolution = Resolution::stored_record;
    } else {
        ref.resolution = Resolution::unresolved;
    }
    // An all-ones word masks to 0x7FFFFFFF and is looked up like any other, then has its
    // resolution overridden to sentinel.
    if (ref.value == kSentinel) ref.resolution = Resolution::sentinel;
}

}  // namespace

// Builds the index once, from ordinals only, so changing records in the loop never affects
// resolution.
Status observe_part_records(SegmentFraming& segment, const Limits& limits, std::uint64_t& work) {
    const OrdinalIndex index = index_ordinals(segment.records);
    for (PartRecordFraming& record : segment.records) {
        const detail::RecordLayout* layout = detail::find_record_layout(record.class_id, segment.type_name);
        if (layout != nullptr) {
            auto observed = observe_record(record, *layout, limits, work);
            if (observed.ok()) {
                Observed& o = observed.value();
                for (auto& ref : o.references) resolve(ref, index, segment.records);
                // The unknown_suffix field exists only when the layout ended in that step, which
                // marks the record as prefix_observed.
                const bool prefix = find_observation(o.fields, kUnknownSuffix) != nullptr;
                record.observed_fields = std::move(o.fields);
                record.references = std::move(o.references);
                record.kernel = std::move(o.kernel);
                record.layout_status = prefix ? LayoutStatus::prefix_observed : LayoutStatus::observed_layout;
            } else {
                record.layout_status = LayoutStatus::unavailable;
                record.diagnostics.push_back(new_diagnostic_owned(kRecordObservationUnavailable, kSeverityWarning,
                                                                  observed.error_text(),
                                                                  record.payload_source.evidence()));
            }
        }
        // Checked after every record, including records without a layout. A budget at 0 after the
        // last record still fails the call.
        if (work == 0) return Error(std::string(kObservationWorkExhausted));
    }
    return Ok{};
}

}  // namespace plenwick::part
