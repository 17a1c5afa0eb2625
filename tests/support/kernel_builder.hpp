// Kernel carrier records for part fixtures: the kernel record class in a
// B-rep segment's type table and carrier payloads (14-byte header, SAB body,
// footer of 17 or 18 bytes) whose every stored field a test can set.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "support/rse_builder.hpp"

namespace plenwick::testkit {

struct CarrierLayout {
    std::uint32_t state = 1;
    std::uint16_t kind = 2;
    std::uint32_t value = 3;
    std::uint32_t schema = 4;
    // The SAB body; absent gives the small solid at the segment's supported SAB version.
    std::optional<Bytes> sab;
    std::uint32_t selected_key = 5;
    std::uint8_t enabled = 1;
    std::uint32_t delta_state = 6;
    std::uint8_t padding = 0;  // written only for majors 23 and above
    std::uint32_t history_reference = 7;
    std::uint32_t terminator = 0xFFFFFFFFu;
    // Replaces the whole payload when set (for carriers shorter than a footer).
    std::optional<Bytes> payload;
};

// The SAB save version the stored-table profile of `major` pairs with
// (23200 for a major outside the five).
std::uint32_t supported_sab_version(std::uint8_t major);

Bytes carrier_payload(const CarrierLayout& layout, std::uint8_t major);

struct BrepSegmentLayout {
    std::string name = "PmBRepSegment";
    std::uint8_t major = 31;
    std::uint8_t id_seed = 0x10;
    std::vector<CarrierLayout> carriers;
    // A record of another class ahead of the carriers, so the first carrier has ordinal 1.
    bool leading_other_record = true;
};

// Type index 0 is another class, index 1 the kernel record class.
std::vector<rse::TypeRecordLayout> brep_type_table();
rse::SegmentLayout brep_segment(const BrepSegmentLayout& layout);

// Save version 23200, flags bit 0 set, and a delta_state where "asmheader"
// belongs: the history-only form of a stored kernel.
Bytes delta_state_first_sab();
// The small solid followed by a history section.
Bytes solid_with_history_sab(std::uint32_t save_version = 23200);

}  // namespace plenwick::testkit
