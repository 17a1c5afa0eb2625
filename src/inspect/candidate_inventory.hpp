// The part's kernel carrier candidates: Meta and bulk streams paired by
// storage name, bound to the segment registry, and every bulk record of the
// kernel class parsed as a typed carrier whose SAB data is decoded under
// budgets of its own. The scan never fails; what it cannot read becomes a
// status word and a warning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/bytes.hpp"
#include "base/limits.hpp"
#include "cfb/compound_file.hpp"
#include "inspect/geometry_inventory.hpp"
#include "inspect/read_result.hpp"
#include "solid/sab/sab_reader.hpp"
#include "storage/rse/registry.hpp"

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
    Bytes kernel;                                          // empty when not retained
    bool retained() const { return outcome.has_value(); }
};
using DecodedKernelTables = std::unordered_map<std::string, DecodedKernelTable>;

// Which candidates keep their decoded table whole.
struct TableRetention {
    enum class Mode { all, none, first, id };
    Mode mode = Mode::all;
    std::string id;  // Mode::id

    bool keeps(std::size_t candidate_index, std::string_view candidate_id) const;
};

struct CandidateScan {
    GeometryInventory inventory;
    DecodedKernelTables tables;
};

// Reads `result`'s source id, stream list and registry stage; `registry` is
// the decoded segment registry (empty when it was not decoded).
CandidateScan build_candidate_inventory(ByteView data, const cfb::CompoundFile& file,
                                        const DocumentReadResult& result,
                                        const std::vector<rse::RegistryEntry>& registry, const Limits& limits,
                                        const TableRetention& retention = {});

}  // namespace plenwick::inspect
