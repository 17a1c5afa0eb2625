// One kernel candidate: a bulk record of the kernel class, its typed carrier
// and the outcome of decoding its SAB data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/shared.hpp"
#include "inspect/decoded_kernel_table.hpp"
#include "inspect/geometry_inventory.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/registry.hpp"

namespace plenwick::inspect {

inline constexpr std::string_view kHistoryOnlyDeltaState =
    "A delta_state starts at the shared decoder's first-record boundary; no solved table is available and replay "
    "is not implemented";
inline constexpr std::string_view kHistoryOnlyPartition =
    "No solved records precede the history partition; replay is not implemented";

// The segment a candidate's record lies in.
struct CandidateSite {
    SharedText source_id;
    std::string_view source_sha256;
    std::string_view token;
    std::string_view bulk_path;
    std::uint64_t bulk_stream_bytes = 0;
    std::uint64_t segment_index = 0;
    std::uint64_t registry_index = 0;
    const rse::RegistryEntry* entry = nullptr;
    SharedBytes body;  // the inflated B body; the models read from it hold slices of it
    std::string_view codec;
    std::uint64_t meta_expanded_bytes = 0;
};

struct MadeCandidate {
    KernelCandidate candidate;
    std::optional<DecodedKernelTable> table;  // present when the carrier parsed
};

// "{source sha256}:{token}:{record ordinal}"
std::string candidate_id(const CandidateSite& site, const rse::BulkRecord& record);

// True for the five (segment major, SAB save version) pairs of a supported stored table.
bool is_supported_stored_table(std::uint8_t segment_major, std::uint32_t save_version);

// Makes the candidate of `record`; its SAB data is read under
// `max_kernel_bytes`, and a decoded table's entities are charged to
// `record_budget`, which also bounds the decode.
MadeCandidate make_kernel_candidate(const CandidateSite& site, const rse::BulkRecord& record,
                                    std::uint64_t max_kernel_bytes, std::uint64_t& record_budget, bool retain);

}  // namespace plenwick::inspect
