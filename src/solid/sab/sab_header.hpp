// The SAB header: signature, four untagged integers, three strings and three doubles.
#pragma once

#include "base/bytes.hpp"
#include "solid/sab/sab_error.hpp"
#include "solid/sab/sab_format.hpp"
#include "solid/sab/sab_token.hpp"

namespace plenwick::sab {

// Reads and checks the header; its six tagged tokens are charged to `tokens`.
SabResult<SabHeader> read_sab_header(ByteView data, std::uint64_t max_string_bytes, TokenBudget& tokens);

}  // namespace plenwick::sab
