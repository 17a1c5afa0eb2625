// Reading one segment of the segment database: its Meta stream bound to the
// registry entry that owns it, parsed with the options the reader (part,
// assembly or drawing) gives that entry's segment type, then its bulk stream
// stripped of the 18-byte prefix, inflated and split into records. Every
// reader of segments (the kernel candidate scan, the record readers of
// parts, assemblies and drawings, the corpus survey, benchmarks and fuzz
// seeds) goes through here, so that the order of checks and the budgets are
// the same for all of them.
//
// For one segment: build a SegmentStreamIndex over the document's stream
// paths and a RegistryIndex over its registry entries once, then call
// read_segment with the segment's streams. For every segment of a type, walk
// the registry entries of that type and find each one's streams by its
// segment id (SegmentStreamIndex::find), or use segments_of_type.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/meta_stream.hpp"
#include "storage/rse/registry.hpp"
#include "storage/rse/registry_index.hpp"
#include "storage/rse/segment_streams.hpp"

namespace plenwick::cfb {
class CompoundFile;
}

namespace plenwick::rse {

inline constexpr std::string_view kTruncatedBulkPrefix = "truncated B-stream prefix";
inline constexpr std::string_view kNoPairedBulk = "no paired B stream";
inline constexpr std::string_view kNoMetaStream = "no Meta stream";

// The budgets of one document's segment reads. The caps bound each stream;
// the running budgets are shared by every segment of the document and only
// decrease.
struct SegmentBudget {
    std::uint64_t max_stream_bytes = UINT64_MAX;  // one stored Meta or bulk stream
    std::uint64_t max_inflated_bytes = UINT64_MAX;  // one inflated body
    std::uint64_t max_records = UINT64_MAX;  // one Meta section count
    std::uint64_t inflation = UINT64_MAX;  // running: inflated bytes of every body
    std::uint64_t work = UINT64_MAX;  // running: counts the decoders meet

    // The caps from `limits`, the inflation budget from its
    // max_total_inflated_bytes, no work limit.
    static SegmentBudget from_limits(const Limits& limits);
    MetaLimits meta_limits() const { return {max_inflated_bytes, max_records}; }
};

// Whose rules a segment is read by: the Meta options differ between the
// readers of parts, assemblies and drawings for the same segment type.
enum class SegmentReader { part, assembly, drawing };
std::string_view word(SegmentReader reader);

// The Meta options a segment of this type and major is read with by `reader`:
// - part (framing and kernel candidates): at major 31 DC entries in section 9
//   and a Meta6 block in section 6, else the defaults;
// - assembly: the defaults;
// - drawing: "DlDocDcSegmentType" a type table of up to 4096 entries and DC
//   entries, "DlSheetDcSegmentType" DC entries, every other type the
//   defaults, at every major (no Meta6).
MetaParseOptions meta_options_for(SegmentReader reader, std::string_view type_name, std::uint8_t major);

// The Meta stream of a segment owned by `owner`, with the options `reader`
// gives its type.
Result<MetaStream> parse_segment_meta(ByteView stream, const RegistryEntry& owner, SegmentReader reader,
                                      SegmentBudget& budget, bool keep_raw_sections = false);

// The compressed bulk body after its 18-byte prefix, which is not examined.
Result<ByteView> bulk_compressed_body(ByteView stream);

// bulk_compressed_body inflated under the budget.
Result<InflatedStream> inflate_bulk_body(ByteView stream, SegmentBudget& budget);

// The whole stream at a path, or its error text.
using StreamBytes = std::function<Result<Bytes>(std::string_view path)>;
// Streams of an open compound file, each read under `max_stream_bytes`.
StreamBytes compound_file_streams(const cfb::CompoundFile& file, std::uint64_t max_stream_bytes);

// Which step of a segment read failed, and its text.
enum class SegmentStage { meta, bind, bulk };
std::string_view stage_word(SegmentStage stage);  // "meta", "bind", "bulk"

struct SegmentFailure {
    SegmentStage stage;
    std::string text;
};

struct SegmentReadOptions {
    SegmentReader reader = SegmentReader::part;
    // When set, picks the reader by the owning entry's type name instead
    // (a survey over documents of every kind).
    SegmentReader (*reader_of_type)(std::string_view type_name) = nullptr;
    bool check_envelope = false;  // refuse a major-31 bulk stream without its zstd envelope
    bool keep_raw_sections = false;
    bool keep_trailer_references = false;
};

// What a segment read produced, filled step by step: on a failure the
// members of the steps that passed are kept.
struct SegmentRead {
    std::optional<MetaIdentity> identity;
    const RegistryEntry* owner = nullptr;
    std::uint64_t registry_index = 0;
    std::optional<MetaStream> meta;
    std::optional<InflatedStream> body;  // the inflated bulk body
    std::optional<BulkStream> bulk;      // records located in `body`
};

using SegmentStatus = Result<void, SegmentFailure>;

// Reads the Meta stream, binds it, parses it, then reads, inflates and
// splits the bulk stream. A segment without a Meta stream fails at "meta".
SegmentStatus read_segment(const SegmentStreams& streams, const StreamBytes& read, const RegistryIndex& registry,
                           SegmentBudget& budget, const SegmentReadOptions& options, SegmentRead& out);

// The streams of every registry entry of `type_name`, in registry order;
// entries whose storage name has no streams are left out.
std::vector<const SegmentStreams*> segments_of_type(const SegmentStreamIndex& streams,
                                                    const RegistryIndex& registry, std::string_view type_name);

}  // namespace plenwick::rse
