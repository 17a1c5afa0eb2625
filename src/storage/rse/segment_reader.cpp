/*
 * Reads one segment as a fixed chain of steps. First it reads the Meta stream and probes its
 * identity without inflating. It then binds that identity to the single registry entry that owns
 * it and parses the Meta stream with the options the chosen reader gives that entry's type and
 * major. Next it reads the bulk stream, checks its prefix and optionally its envelope, inflates
 * it, and splits the records using the parsed Meta tables. Each failure is tagged with its stage,
 * and out keeps what the earlier steps produced. The inflation and work budgets in SegmentBudget
 * are shared and reduced across every segment read with the same budget.
 */
#include "storage/rse/segment_reader.hpp"

#include <array>

#include "base/enum_words.hpp"
#include "storage/stream_read.hpp"

namespace plenwick::rse {

namespace {

struct TypeOptions {
    std::string_view type_name;
    MetaParseOptions options;
};

// Drawing segments whose section 9 holds DC entries; the document's DC
// segment also has the larger type table.
constexpr std::array<TypeOptions, 2> kDrawingTypeOptions{{
    {"DlDocDcSegmentType", {4096, true, false, false}},
    {"DlSheetDcSegmentType", {kDefaultTypeTableLimit, true, false, false}},
}};

// Part segments of the major-31 envelope.
constexpr MetaParseOptions kPartEnvelopeOptions{kDefaultTypeTableLimit, true, false, true};

// The words follow the enumerators' order.
constexpr EnumWords<SegmentStage, 3> kStageWords{{"meta", "bind", "bulk"}};
constexpr EnumWords<SegmentReader, 3> kReaderWords{{"part", "assembly", "drawing"}};

SegmentFailure failure(SegmentStage stage, std::string text) { return {stage, std::move(text)}; }

}  // namespace

SegmentBudget SegmentBudget::from_limits(const Limits& limits) {
    // Positional order: stream cap, inflated cap, record cap, running inflation from the
    // document-wide total, and unlimited work.
    return {limits.max_stream_bytes, limits.max_inflated_bytes, limits.max_records, limits.max_total_inflated_bytes,
            UINT64_MAX};
}

std::string_view word(SegmentReader reader) { return kReaderWords.word(reader); }

MetaParseOptions meta_options_for(SegmentReader reader, std::string_view type_name, std::uint8_t major) {
    switch (reader) {
        // Part segments get the envelope options only at kEnvelopeMajor; at any other major they
        // get the defaults.
        case SegmentReader::part: return major == kEnvelopeMajor ? kPartEnvelopeOptions : MetaParseOptions{};
        case SegmentReader::assembly: return {};
        case SegmentReader::drawing:
            for (const TypeOptions& t : kDrawingTypeOptions) {
                // An exact type-name match, with the first table entry winning; every other
                // drawing type gets the defaults.
                if (t.type_name == type_name) return t.options;
            }
            return {};
    }
    // Reached only for a value outside the three enumerators.
    internal_fault("meta_options_for: unknown reader");
}

Result<MetaStream> parse_segment_meta(ByteView stream, const RegistryEntry& owner, SegmentReader reader,
                                      SegmentBudget& budget, bool keep_raw_sections) {
    MetaParseOptions options = meta_options_for(reader, owner.type_name, owner.segment_major);
    // The caller's choice replaces whatever the table gave.
    options.keep_raw_sections = keep_raw_sections;
    return parse_meta_stream(stream, budget.meta_limits(), budget.inflation, budget.work, options);
}

Result<ByteView> bulk_compressed_body(ByteView stream) {
    // Only the length of the prefix is checked; its bytes are skipped unread.
    if (stream.size() < kBulkPrefixBytes) return Error(std::string(kTruncatedBulkPrefix));
    return stream.subspan(kBulkPrefixBytes);
}

Result<InflatedStream> inflate_bulk_body(ByteView stream, SegmentBudget& budget) {
    PW_ASSIGN_OR_RETURN(ByteView body, bulk_compressed_body(stream));
    return decompress_stream(body, budget.max_inflated_bytes, budget.inflation);
}

StreamBytes compound_file_streams(const cfb::CompoundFile& file, std::uint64_t max_stream_bytes) {
    // file is captured by reference, so it must outlive the returned function.
    return [&file, max_stream_bytes](std::string_view path) {
        return read_stream_limited(file, path, max_stream_bytes);
    };
}

std::string_view stage_word(SegmentStage stage) { return kStageWords.word(stage); }

SegmentStatus read_segment(const SegmentStreams& streams, const StreamBytes& read, const RegistryIndex& registry,
                           SegmentBudget& budget, const SegmentReadOptions& options, SegmentRead& out) {
    using enum SegmentStage;
    if (!streams.has_meta()) return failure(meta, std::string(kNoMetaStream));
    auto meta_bytes = read(streams.meta_path);
    if (!meta_bytes) return failure(meta, meta_bytes.error_text());
    // The probe inflates nothing, so a stream that fails to bind costs no inflation budget.
    auto identity = probe_meta_header(*meta_bytes);
    if (!identity) return failure(meta, identity.error_text());
    out.identity = std::move(*identity);
    auto bound = registry.bind(out.identity->segment_id);
    if (!bound) return failure(bind, bound.error_text());
    out.registry_index = *bound;
    // owner points into the index's entries and is valid only while that vector lives.
    out.owner = &registry.entries()[*bound];
    const SegmentReader reader = options.reader_of_type ? options.reader_of_type(out.owner->type_name) : options.reader;
    // The reader chosen from the owner's type, if any, is the one whose options are used here.
    auto parsed = parse_segment_meta(*meta_bytes, *out.owner, reader, budget, options.keep_raw_sections);
    if (!parsed) return failure(meta, parsed.error_text());
    out.meta = std::move(*parsed);
    // The Meta bytes are replaced with an empty buffer before the bulk stream is read, so both
    // streams are not held at once.
    meta_bytes = Bytes{};

    if (!streams.has_bulk()) return failure(bulk, std::string(kNoPairedBulk));
    auto bulk_bytes = read(streams.bulk_path);
    if (!bulk_bytes) return failure(bulk, bulk_bytes.error_text());
    // Checked here as well so that a short stream fails before the envelope check, which then
    // always sees at least the prefix.
    if (bulk_bytes->size() < kBulkPrefixBytes) return failure(bulk, std::string(kTruncatedBulkPrefix));
    // The envelope is checked only when asked for and only for segments at kEnvelopeMajor.
    if (options.check_envelope && out.owner->segment_major == kEnvelopeMajor) {
        Status envelope = check_b_stream_envelope(*bulk_bytes);
        if (!envelope) return failure(bulk, envelope.error_text());
    }
    auto body = inflate_bulk_body(*bulk_bytes, budget);
    if (!body) return failure(bulk, body.error_text());
    out.body = std::move(*body);
    // Splitting uses the parsed Meta tables and the owner's major, and it charges the shared work
    // budget.
    auto records = parse_bulk_records(out.body->bytes, *out.meta, out.owner->segment_major, budget.work,
                                      options.keep_trailer_references);
    if (!records) return failure(bulk, records.error_text());
    out.bulk = std::move(*records);
    return Ok{};
}

std::vector<const SegmentStreams*> segments_of_type(const SegmentStreamIndex& streams,
                                                    const RegistryIndex& registry, std::string_view type_name) {
    // Results follow registry order; entries of the type with no streams under their segment id
    // are skipped.
    std::vector<const SegmentStreams*> found;
    for (const RegistryEntry& entry : registry.entries()) {
        if (entry.type_name != type_name) continue;
        if (const SegmentStreams* s = streams.find(entry.segment_id)) found.push_back(s);
    }
    return found;
}

}  // namespace plenwick::rse
