// read_sab: binary SAB data to a validated SabModel, in one forward pass
// under five budgets. It keeps no state and touches only its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/bytes.hpp"
#include "base/shared.hpp"
#include "solid/sab/sab_error.hpp"
#include "solid/sab/sab_format.hpp"
#include "solid/sab/sab_model.hpp"

namespace plenwick::sab {

struct SabLimits {
    std::uint64_t max_input_bytes = 0;    // longest accepted input
    std::uint64_t max_records = 0;        // most entity records
    std::uint64_t max_tokens = 0;         // most tagged tokens, header tokens included
    std::uint64_t max_string_bytes = 0;   // longest string payload or identifier part
    std::uint64_t max_subtype_depth = 0;  // deepest subtype nesting inside one record

    // The budgets of a writer reading back what it has just written.
    static SabLimits self_read() { return {67108864, 500000, 4000000, 4194304, 64}; }
    // The budgets of a stored kernel, given the input and record budgets left to it.
    static SabLimits stored_kernel(std::uint64_t input_bytes, std::uint64_t records) {
        return {input_bytes, records, 4000000, 4194304, 64};
    }
    bool operator==(const SabLimits&) const = default;
};

struct SabFile {
    SabModel model;
    SabHeader header;
    // From the record that opened the history section to the end of the input.
    std::optional<SourceSpan> history;
};

// `source_domain` names the byte domain of every span the reader creates; it
// must not be empty. Records are copied once, into a buffer their entities share.
SabResult<SabFile> read_sab(ByteView data, std::string_view source_domain, const SabLimits& limits);
// The same with a domain text the caller already shares (spans hold it, no copy).
SabResult<SabFile> read_sab(ByteView data, const SharedText& source_domain, const SabLimits& limits);
// The same over a buffer the caller already shares: the records' raw bytes are
// slices of it and nothing is copied.
SabResult<SabFile> read_sab(const SharedBytes& data, const SharedText& source_domain, const SabLimits& limits);
inline SabResult<SabFile> read_sab(ByteView data, const char* source_domain, const SabLimits& limits) {
    return read_sab(data, std::string_view(source_domain), limits);
}

}  // namespace plenwick::sab
