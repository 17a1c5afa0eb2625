// What the kernel candidate scan keeps of a candidate beside the inventory:
// the SAB outcome and kernel bytes (a slice of the inflated body the model's
// records already point into, never a copy), by candidate id; and the stored names of
// the kernel record class and the B-rep segment type it looks for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/bytes.hpp"
#include "base/guid.hpp"
#include "base/shared.hpp"
#include "solid/sab/sab_reader.hpp"

namespace plenwick::inspect {

// The stored bytes of the kernel record class f645595c-11d5-1333-1000-60a6bba647b5.
inline constexpr GuidBytes kKernelRecordClass{0x5c, 0x59, 0x45, 0xf6, 0xd5, 0x11, 0x33, 0x13,
                                              0x10, 0x00, 0x60, 0xa6, 0xbb, 0xa6, 0x47, 0xb5};
inline constexpr std::string_view kKernelRecordClassText = "f645595c-11d5-1333-1000-60a6bba647b5";

inline constexpr std::string_view kBrepSegmentType = "PmBrepSegmentType";

// A candidate whose carrier parsed. Its SAB outcome and kernel bytes are kept
// only when the read could select it, so a read holds at most one model.
struct DecodedKernelTable {
    std::optional<sab::SabResult<sab::SabFile>> outcome;  // absent when not retained
    SharedBytes kernel;                                    // empty when not retained
    bool retained() const { return outcome.has_value(); }
};
using DecodedKernelTables = std::unordered_map<std::string, DecodedKernelTable>;

}  // namespace plenwick::inspect
