// Meta6 blocks: the identifier-page structure that section 6 of a Meta body
// may hold (bitmap and range pages over 16-bit identifiers, an allocator,
// contexts and terminal entries). The block is checked for structure and
// canonical form; nothing of it is returned.
#pragma once

#include <cstdint>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace plenwick::rse {

// `block` starts at the word that other sections use as their count.
// Pages, contexts and terminal entries are charged to `work`.
Status parse_meta6_block(ByteView block, std::uint64_t max_records, std::uint64_t& work);

}  // namespace plenwick::rse
