/*
 * Reads one record trailer and leaves the caller's reader just past it. A trailer is a flag byte,
 * a property count, the properties and then a marked list of named references. Properties are
 * checked only by skipping their names, types and values. References are kept only on request.
 * Each count is bounded by a fixed limit and charged to the shared work budget before its items
 * are read.
 */
#include "storage/rse/bulk_trailer.hpp"

#include <fmt/format.h>

#include "base/struct_reader.hpp"
#include "storage/fail.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::rse::detail {

namespace {

constexpr std::uint32_t kPropertyCountEnds = 0x80000000u;
constexpr std::uint64_t kMaxTrailerProperties = 65536;
constexpr std::uint64_t kMaxTrailerReferences = 65536;
constexpr std::uint64_t kMaxBlobBytes = 67108864;
constexpr std::uint16_t kReferenceMarker0 = 6;
constexpr std::uint16_t kReferenceMarker1 = 0x3000;
constexpr std::uint64_t kReferenceFillerBytes = 8;
constexpr std::uint32_t kBlobType = 14;

// Fixed value sizes by property type; 0 marks a type with no fixed size.
std::uint64_t fixed_value_bytes(std::uint32_t type) {
    switch (type) {
        case 1: return 3;
        case 3: case 7: return 4;
        case 8: case 10: return 6;
        case 11: return 10;
        default: return 0;
    }
}

Status skip_property_value(StructReader& r, std::uint32_t type) {
    if (type == kBlobType) {
        // A blob is two bytes, then a u32 count capped at kMaxBlobBytes, then that many bytes.
        PW_TRY(r.skip_bytes(2));
        PW_ASSIGN_OR_RETURN(std::uint32_t n, r.read_count(kMaxBlobBytes));
        return r.skip_bytes(n);
    }
    std::uint64_t size = fixed_value_bytes(type);
    if (size == 0) return Error(fmt::format("unsupported trailer property type {}", type));
    return r.skip_bytes(size);
}

Status skip_properties(StructReader& r, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        PW_TRY(r.read_str8());
        PW_ASSIGN_OR_RETURN(std::uint32_t type, r.read_u32());
        PW_TRY(skip_property_value(r, type));
    }
    return Ok{};
}

Status read_references(StructReader& r, std::uint64_t& work, bool keep,
                       std::vector<TrailerReference>& references) {
    PW_ASSIGN_OR_RETURN(std::uint16_t marker0, r.read_u16());
    PW_ASSIGN_OR_RETURN(std::uint16_t marker1, r.read_u16());
    if (marker0 != kReferenceMarker0 || marker1 != kReferenceMarker1) {
        return fail("invalid trailer reference marker");
    }
    PW_ASSIGN_OR_RETURN(std::uint32_t count, r.read_count(kMaxTrailerReferences));
    PW_TRY(charge_work(work, count));
    // Only a non-empty list has the 8 filler bytes before its entries. An empty list ends right
    // after its count.
    if (count == 0) return Ok{};
    PW_TRY(r.skip_bytes(kReferenceFillerBytes));
    for (std::uint32_t i = 0; i < count; ++i) {
        TrailerReference ref;
        // Entries are parsed whether or not keep is set, so the reader always ends past the list.
        // start_offset is the position of the name's str8, and end_offset is the position after
        // its u32.
        ref.start_offset = r.pos();
        PW_ASSIGN_OR_RETURN(ref.name, r.read_str8());
        PW_ASSIGN_OR_RETURN(ref.value, r.read_u32());
        ref.end_offset = r.pos();
        if (keep) references.push_back(std::move(ref));
    }
    return Ok{};
}

}  // namespace

Status read_record_trailer(StructReader& r, std::uint64_t& work, bool keep_references,
                           std::vector<TrailerReference>& references) {
    PW_ASSIGN_OR_RETURN(std::uint8_t flag, r.read_u8());
    // A zero flag means the trailer is this single byte.
    if (flag == 0) return Ok{};
    PW_ASSIGN_OR_RETURN(std::uint32_t property_count, r.read_u32());
    // A count with the top bit set ends the trailer with no properties and no reference list. It
    // is tested before the limit, so such values are not rejected as too large.
    if (property_count & kPropertyCountEnds) return Ok{};
    if (property_count > kMaxTrailerProperties) return fail("trailer property limit");
    PW_TRY(charge_work(work, property_count));
    PW_TRY(skip_properties(r, property_count));
    return read_references(r, work, keep_references, references);
}

}  // namespace plenwick::rse::detail
