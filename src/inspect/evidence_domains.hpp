// Evidence in the byte domains of the segment database below the stream as
// stored: inflated bodies and single stored kernels.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/diagnostic.hpp"

namespace plenwick::inspect {

inline constexpr std::string_view kInflatedStreamDomain = "inflated_stream";
inline constexpr std::string_view kKernelDomain = "kernel";

inline Evidence inflated_evidence(const SharedText& source_id, std::string_view stream, std::uint64_t start,
                                  std::uint64_t end) {
    Evidence e = new_evidence(source_id, stream, start, end);
    e.byte_domain = std::string(kInflatedStreamDomain);
    return e;
}

inline Evidence kernel_evidence(std::string_view candidate_id, std::string_view stream, std::uint64_t length) {
    // A candidate id is short (digest, token, ordinal); each kernel's evidence owns its own.
    Evidence e = new_evidence(SharedText(std::string(candidate_id)), stream, 0, length);
    e.byte_domain = std::string(kKernelDomain);
    return e;
}

}  // namespace plenwick::inspect
