// The database revision table, /RSeStorage/RSeDbRevisionInfo: one entry per
// database revision, each with its identity GUID.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/struct_reader.hpp"
#include "drawing/span_evidence.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kRevisionInfoPath = "/RSeStorage/RSeDbRevisionInfo";
inline constexpr std::string_view kUnsupportedRevisionVersion = "unsupported drawing revision table version";
inline constexpr std::string_view kDuplicateRevisionIdentity = "duplicate drawing revision identity";
inline constexpr std::string_view kUnsupportedRevisionSelector = "unsupported drawing revision payload selector";

inline constexpr std::uint32_t kRevisionTableVersion = 3;
inline constexpr std::uint64_t kMaxRevisionEntries = 1000000;

struct RevisionEntry {
    GuidBytes revision_id{};  // written in its text form
    SpanEvidence source;      // identity through payload
    std::uint32_t word = 0;
    std::uint16_t tag = 0;
};

struct RevisionTable {
    SpanEvidence source;  // the whole stream
    std::vector<RevisionEntry> entries;
};

// Entries are charged to `work` before any is read.
Result<RevisionTable> read_revision_table(ByteView stream, SpanEvidence source, std::uint64_t& work);

}  // namespace plenwick::drawing
