// The payload layouts of the part record classes whose fields are known, as
// data: each layout is a list of steps read from payload byte 0.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "inspect/decoded_kernel_table.hpp"

namespace plenwick::part {

// The document record of the PmDC segment, which holds the document name.
inline constexpr std::string_view kDocumentRecordClass = "90874d16-11d0-d1f8-0008-cabc0663dc09";

}  // namespace plenwick::part

namespace plenwick::part::detail {

inline constexpr std::string_view kDcSegmentType = "PmDcSegmentType";

enum class Op : std::uint8_t {
    header_a,        // the 26-byte common header ending in "header_word_22"
    header_b,        // the 30-byte common header ending in parent and sibling references
    word,
    small,
    byte,
    boolean,         // a byte that must be 0 or 1
    number,
    guid,
    text,
    reference,
    reference_list,
    schema,          // a word that must be 44
    body_word_34,    // a reference when "body_word_30" was 0xC20, else a word
    unknown_suffix,  // every remaining byte
};

struct Step {
    Op op;
    std::string_view name;
    std::string_view error = {};  // of boolean and schema steps
};

enum class SegmentScope : std::uint8_t { dc_only, dc_and_brep };

struct RecordLayout {
    std::string_view class_id;
    SegmentScope scope;
    std::span<const Step> steps;  // empty for the kernel carrier
};

// The layout of `class_id` in a segment of `type_name`, or null.
const RecordLayout* find_record_layout(std::string_view class_id, std::string_view type_name);

}  // namespace plenwick::part::detail
