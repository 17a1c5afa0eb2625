// The database revision table, /RSeStorage/RSeDbRevisionInfo: one entry per
// database revision, each with its identity GUID.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/struct_reader.hpp"
#include "drawing/span_evidence.hpp"

namespace plenwick::drawing {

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

inline constexpr std::string_view kInvalidRevisionWidths = "invalid revision reference widths";
inline constexpr std::string_view kMissingRevisionTable = "missing drawing revision table";
inline constexpr std::string_view kMissingTargetRanges = "missing target revision ranges";
inline constexpr std::string_view kMissingObjectRanges = "missing object revision ranges";
inline constexpr std::string_view kInvalidObjectRanges = "invalid object revision ranges";
inline constexpr std::string_view kUnorderedRange = "unordered or dangling object revision range";
inline constexpr std::string_view kKeyOutsideRanges = "object key outside revision ranges";
inline constexpr std::string_view kPreCreationContext = "missing or pre-creation target context";
inline constexpr std::string_view kIdentityMismatch = "display revision/object identity mismatch";

// Entries are charged to `work` before any is read.
Result<RevisionTable> read_revision_table(ByteView stream, SpanEvidence source, std::uint64_t& work);

struct DrawingSegment;

// The stored bytes of one reference-table entry; its width is its size.
struct ReferenceEntryBytes {
    ByteView bytes;
};

// Proves that a display reference names an object of the revision it
// claims (table-8 entry) within the context revision it claims (table-7
// entry), by the object key of its table-10 entry and the kind-2 revision
// ranges of the target segment. Returns the evidence relied on: the object
// range and its revision entry, the context range and its revision entry,
// and, when the context range is not the last, the last range and its entry.
Result<std::vector<SpanEvidence>> check_revision_ranges(const std::optional<RevisionTable>& revisions,
                                                        const DrawingSegment& target, ReferenceEntryBytes table10,
                                                        ReferenceEntryBytes table8, ReferenceEntryBytes table7,
                                                        std::uint64_t& work);

}  // namespace plenwick::drawing
