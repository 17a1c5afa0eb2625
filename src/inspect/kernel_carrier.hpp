// The typed kernel carrier: the payload of one bulk record of the kernel
// class, a 14-byte header, the stored SAB body and a fixed footer.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "inspect/geometry_inventory.hpp"
#include "storage/rse/bulk_stream.hpp"

namespace plenwick::inspect {

inline constexpr std::string_view kTruncatedCarrier = "truncated typed kernel carrier";
inline constexpr std::string_view kInvalidCarrierBoolean = "invalid carrier Boolean";
inline constexpr std::string_view kInvalidCarrierPadding = "invalid carrier versioned padding";
inline constexpr std::string_view kInvalidCarrierFooter = "invalid carrier footer";

inline constexpr std::uint64_t kCarrierHeaderBytes = 14;

// Footers grew a padding byte with segment major 23.
constexpr std::uint64_t carrier_footer_bytes(std::uint8_t segment_major) { return segment_major < 23 ? 17 : 18; }

// Where the carrier lies and what it is read for.
struct CarrierContext {
    std::uint8_t segment_major = 0;
    SharedText source_id;  // the document's
    std::string_view stream;     // the B stream path
    std::string_view codec;      // of the B body
    std::uint64_t meta_expanded_bytes = 0;
};

// Parses the carrier of `record` inside the inflated B body `body`. The four
// SAB members of the carrier stay absent.
Result<std::pair<KernelCarrier, CarrierHeader>> parse_typed_kernel_carrier(ByteView body,
                                                                            const rse::BulkRecord& record,
                                                                            const CarrierContext& context);

}  // namespace plenwick::inspect
