// The pieces of the Meta stream reader: the plain header, shared by the
// probe and the full parse, and the two halves of the body.
#pragma once

#include "base/struct_reader.hpp"
#include "storage/rse/meta_stream.hpp"

namespace plenwick::rse::detail {

inline constexpr std::uint64_t kTerminalIdBytes = 16;

// Reads the format mark and the version and checks both.
Status read_meta_mark(StructReader& r);

// Fields 1 to 8 of the header into `meta`; the cursor ends at the body.
Status read_meta_header(StructReader& r, MetaStream& meta);

// Parses the inflated body into `meta`.
Status parse_meta_body(ByteView body, const MetaLimits& limits, std::uint64_t& work,
                       const MetaParseOptions& options, MetaStream& meta);

// Walks sections 11 down to 5 from the end of `body` by their spans and
// returns the start of section 5, which must meet the type footer.
Result<std::uint64_t> walk_backward_sections(ByteView body, const MetaLimits& limits, std::uint64_t& work,
                                             const MetaParseOptions& options, MetaStream& meta);

inline MetaSection copy_section(std::uint32_t tag, std::uint32_t count, ByteView body, std::uint64_t start,
                                std::uint64_t end) {
    return MetaSection{tag, count, start, Bytes(body.begin() + start, body.begin() + end)};
}

}  // namespace plenwick::rse::detail
