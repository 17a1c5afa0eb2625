// Producers that turn one segment's parsed Meta stream and bulk stream into
// observations with exact spans: the Meta header, its type table and raw
// sections, the bulk envelope, one framing record per bulk record and the
// bytes after the bulk body's terminal marker.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "part/framing_records.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/meta_stream.hpp"

namespace plenwick::part {

inline constexpr std::string_view kTimestampMismatch = "Meta timestamp observation mismatch";
inline constexpr std::string_view kHeaderSpanMismatch = "Meta header span mismatch";

// The source identifier and stream path every span of one stream shares.
struct StreamOrigin {
    SharedText source_id;
    SharedText path;
};

// The 26 observations of the stored header and the inflated body's fixed ends.
Result<std::vector<WireObservation>> observe_meta_header(const rse::MetaStream& meta, ByteView stored,
                                                         const StreamOrigin& origin);
std::vector<MetaTypeObservation> observe_meta_types(const rse::MetaStream& meta, const StreamOrigin& origin);
std::vector<MetaSectionObservation> observe_meta_sections(const rse::MetaStream& meta, const StreamOrigin& origin);

// "prefix" and "form"; the stream holds at least the 18 envelope bytes.
std::vector<WireObservation> observe_bulk_envelope(ByteView stored, const StreamOrigin& origin);

std::vector<WireObservation> observe_trailer_references(const std::vector<rse::TrailerReference>& references,
                                                        const StreamOrigin& origin);
std::vector<PartRecordFraming> frame_bulk_records(const std::vector<rse::BulkRecord>& records, ByteView body,
                                                  const rse::MetaStream& meta, const StreamOrigin& origin);

// The index list and pair list after the terminal marker; both counts are
// charged to `work`.
Result<std::vector<WireObservation>> observe_terminal_suffix(ByteView suffix, const ObservedSpan& base,
                                                             std::uint64_t& work);

}  // namespace plenwick::part
