/*
 * Holds the known record payload layouts as constant step tables, one per record class, and looks
 * a layout up by class id and segment type. Each table is read in order from payload byte 0 by
 * observe_record, which passes every step to read_step. Most tables begin with a header_a or
 * header_b step, some with their own leading fields, and the geometry table with a shorter prefix
 * of its own. find_record_layout accepts only the DC and B-rep segment types and keeps DC-only
 * classes out of B-rep segments. The layout with no steps marks the kernel carrier, which
 * observe_record hands to a separate reader instead of walking steps.
 */
#include "part/record_layouts.hpp"

#include <array>

namespace plenwick::part::detail {

namespace {

// Carried in the error field of the boolean step; read_step returns it when the Boolean byte is
// above 1.
constexpr std::string_view kPropertyBoolean = "invalid part property Boolean";
// Carried by the schema step; read_step returns it when the word differs from kRecordSchema.
constexpr std::string_view kGeometrySchema = "part geometry record schema mismatch";

// Records without the common header open with the first five of its fields.
#define PLENWICK_OWN_PREFIX                                                                                        \
    Step{Op::word, "header_state"}, Step{Op::small, "header_id"}, Step{Op::reference, "next_reference"},             \
        Step{Op::word, "header_flags"}, Step{Op::word, "header_word_14"}

// Uses the five-field prefix, not header_a, so it never reads context_reference; three of its
// fields are read as text and one as a counted reference list.
constexpr std::array kDocument{
    PLENWICK_OWN_PREFIX,
    Step{Op::guid, "document_class"},
    Step{Op::text, "document_name"},
    Step{Op::reference_list, "document_reference"},
    Step{Op::word, "document_word_0"},
    Step{Op::word, "document_word_1"},
    Step{Op::word, "document_word_2"},
    Step{Op::reference, "root_reference"},
    Step{Op::reference, "unit_record_reference"},
    Step{Op::word, "document_word_3"},
    Step{Op::word, "document_word_4"},
    Step{Op::reference, "application_reference"},
    Step{Op::word, "document_word_5"},
    Step{Op::reference, "root_reference_repeat"},
    Step{Op::reference, "end_reference"},
    Step{Op::reference, "body_binding_reference"},
    Step{Op::word, "document_word_6"},
    Step{Op::reference, "document_helper_reference"},
    Step{Op::reference, "body_root_reference"},
    Step{Op::text, "result_segment_name"},
    Step{Op::number, "document_scale_word"},
    Step{Op::word, "document_tail_word"},
};

// The unknown_suffix step comes last and takes whatever bytes remain, possibly none, so this
// record class is recorded as prefix_observed, not observed_layout.
constexpr std::array kContext{
    PLENWICK_OWN_PREFIX,
    Step{Op::reference, "context_reference"},
    Step{Op::reference_list, "member_reference"},
    Step{Op::unknown_suffix, "unknown_suffix"},
};

// header_a consumes 26 bytes, so feature_state_word lies at payload offsets 26..30 and
// feature_word_30 at 30..34.
constexpr std::array kFeature{
    Step{Op::header_a, {}},
    Step{Op::word, "feature_state_word"},
    Step{Op::word, "feature_word_30"},
    Step{Op::reference_list, "property_reference"},
    Step{Op::word, "feature_tail_word"},
};

// body_word_34 must follow body_word_30 directly, because read_step picks its form from the most
// recent word step; with 0xC20 there it reads a reference, otherwise a plain word.
constexpr std::array kBody{
    Step{Op::header_a, {}},
    Step{Op::word, "body_word_26"},
    Step{Op::word, "body_word_30"},
    Step{Op::body_word_34, "body_word_34"},
};

constexpr std::array kEnd{Step{Op::header_a, {}}, Step{Op::word, "end_word"}};

// The trailing Boolean byte must be 0 or 1, or the whole record becomes unavailable.
constexpr std::array kProperty{
    Step{Op::header_a, {}},
    Step{Op::word, "property_word_26"},
    Step{Op::word, "property_word_30"},
    Step{Op::number, "property_number"},
    Step{Op::boolean, "property_bool", kPropertyBoolean},
};

constexpr std::array kLabelBinding{Step{Op::header_a, {}}, Step{Op::reference, "label_reference"}};

constexpr std::array kFeatureLabel{
    Step{Op::header_a, {}},
    Step{Op::word, "feature_label_word_26"},
    Step{Op::word, "feature_label_word_30"},
    Step{Op::byte, "feature_label_byte_34"},
};

// Uses header_b, the 30-byte form with parent and sibling references, before the label fields.
constexpr std::array kLabel{
    Step{Op::header_b, {}},
    Step{Op::word, "label_index"},
    Step{Op::reference_list, "participant_reference"},
    Step{Op::text, "label"},
    Step{Op::guid, "label_class"},
};

// Starts with only state, id and a word, with no next_reference or header flags, and ends in the
// schema word check.
constexpr std::array kGeometry{
    Step{Op::word, "header_state"},
    Step{Op::small, "header_id"},
    Step{Op::word, "geometry_word_6"},
    Step{Op::byte, "geometry_byte_10"},
    Step{Op::reference, "kernel_reference"},
    Step{Op::word, "geometry_word_15"},
    Step{Op::schema, "schema", kGeometrySchema},
};

#undef PLENWICK_OWN_PREFIX

// Searched front to back; the first entry whose class id matches decides the result. Only the
// geometry layout and the step-less kernel carrier entry are allowed in B-rep segments.
constexpr std::array<RecordLayout, 11> kLayouts{{
    {kDocumentRecordClass, SegmentScope::dc_only, kDocument},
    {"90874d63-11d0-d1f8-0008-cabc0663dc09", SegmentScope::dc_only, kContext},
    {"90874d91-11d0-d1f8-0008-cabc0663dc09", SegmentScope::dc_only, kFeature},
    {"90874d47-11d0-d1f8-0008-cabc0663dc09", SegmentScope::dc_only, kBody},
    {"8f41fd24-11d2-6eac-0008-2aab32a3dc09", SegmentScope::dc_only, kEnd},
    {"90874d28-11d0-d1f8-0008-cabc0663dc09", SegmentScope::dc_only, kProperty},
    {"ae5e4082-4ecb-953c-684d-5ca55fb19926", SegmentScope::dc_only, kLabelBinding},
    {"56970dfa-11d4-2cdf-c000-9b9645df724f", SegmentScope::dc_only, kFeatureLabel},
    {"2b48a42b-11d2-6458-6000-74b79b49ebb0", SegmentScope::dc_only, kLabel},
    {"cc0f7521-11d1-8027-e386-19962259017a", SegmentScope::dc_and_brep, kGeometry},
    {inspect::kKernelRecordClassText, SegmentScope::dc_and_brep, {}},
}};

}  // namespace

// Returns null for any segment type other than the DC and B-rep ones, for a class id whose length
// is not 36 characters, for a class with no layout, and for a DC-only class found in a B-rep
// segment.
const RecordLayout* find_record_layout(std::string_view class_id, std::string_view type_name) {
    const bool dc = type_name == kDcSegmentType;
    const bool brep = type_name == inspect::kBrepSegmentType;
    // Every class id in the table has 36 characters, so an id of any other length is rejected
    // before the table is searched.
    if (class_id.size() != 36 || !(dc || brep)) return nullptr;
    for (const RecordLayout& layout : kLayouts) {
        if (layout.class_id != class_id) continue;
        // Stops at the first class-id match: a DC-only layout in a B-rep segment returns null
        // immediately instead of searching on.
        if (layout.scope == SegmentScope::dc_only && !dc) return nullptr;
        return &layout;
    }
    return nullptr;
}

}  // namespace plenwick::part::detail
