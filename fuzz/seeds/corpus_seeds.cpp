/*
 * Reads every regular file under corpus/files in sorted path order and uses each one that opens as
 * a compound file. Smaller documents are added whole, up to a per-extension quota, and the streams
 * of every opened file are cut into seeds. stream_seeds covers property-set streams and their
 * thumbnails and the segment registry. For each segment with a Meta stream it covers that stream,
 * its compressed and inflated body and its meta6 section. A segment's bulk stream is used only
 * when meta_seeds returned a parsed Meta and set the major from the segment's registry entry,
 * because the bulk parse needs both. Any failed step just ends that branch, so a bad file still
 * gives whatever seeds came before the failure.
 */
#include "seeds/corpus_seeds.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/hex.hpp"
#include "cfb/compound_file.hpp"
#include "inspect/candidate_inventory.hpp"
#include "storage/inflate.hpp"
#include "storage/property/stream_paths.hpp"
#include "storage/property/stream_reader.hpp"
#include "storage/rse/segment_reader.hpp"
#include "storage/rse/storage_name.hpp"
#include "storage/stream_read.hpp"
#include "storage/thumbnail/thumbnail.hpp"
#include "support/rse_survey.hpp"
#include "support/testkit.hpp"

namespace plenwick::fuzz {

namespace {

namespace fs = std::filesystem;

// Whole documents above this size mutate slowly; the smaller ones cover
// every kind and release.
constexpr std::uintmax_t kMaxDocumentSeed = 256 * 1024;
// This is the limit for each lower-cased extension from kind_of, counted only over documents that
// pass the size limit.
constexpr std::size_t kDocumentsPerKind = 24;
// Larger kernels are cut to the SAB target's -max_len; these read whole.
constexpr std::size_t kMaxKernelSeed = 64 * 1024;

// Has no error check: a file that cannot be opened gives an empty buffer.
Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The document's registry entries; its stream is a seed of its own.
std::vector<rse::RegistryEntry> registry_entries(const cfb::CompoundFile& file, SeedSink& sink) {
    // The raw registry stream is seeded even when it does not parse. On a parse failure the list
    // comes back empty, so no Meta stream can bind and meta_seeds stops after adding the raw Meta.
    auto stream = read_stream_limited(file, rse::kSegmentRegistryPath, Limits::hard().max_stream_bytes);
    if (!stream.ok()) return {};
    sink.add("fuzz_registry", *stream);
    // The work budget is the maximum, so a large registry is not cut short while seeding.
    std::uint64_t work = UINT64_MAX;
    auto entries = rse::parse_segment_registry_entries(*stream, work);
    return entries.ok() ? std::move(*entries) : std::vector<rse::RegistryEntry>{};
}

// Only the first raw section tagged 6 is used, framed as its u32 count followed by its bytes. If
// there is no such section, the result is empty and the caller adds nothing.
Bytes meta6_seed(const rse::MetaStream& meta) {
    for (const auto& s : meta.raw_sections) {
        if (s.tag != 6) continue;
        testkit::ByteBuilder b;
        b.u32(s.count).raw(s.bytes);
        return b.take();
    }
    return {};
}

// The Meta stream's seeds; the parsed Meta and its owner when it reads.
std::optional<rse::MetaStream> meta_seeds(ByteView stream, const rse::RegistryIndex& registry, SeedSink& sink,
                                          std::uint8_t& major) {
    // The raw stream is seeded before any check. The segment id probed from the header picks the
    // registry entry, whose major and type name the full parse needs.
    sink.add("fuzz_meta", stream);
    auto id = rse::probe_meta_header(stream);
    if (!id.ok()) return std::nullopt;
    auto owner = registry.bind(id->segment_id);
    if (!owner.ok()) return std::nullopt;
    const rse::RegistryEntry& entry = registry.entries()[*owner];
    // The major is written out through the reference so that bulk_seeds can frame records with the
    // same major.
    major = entry.segment_major;
    rse::SegmentBudget budget = rse::SegmentBudget::from_limits(Limits::hard());
    auto meta = rse::parse_segment_meta(stream, entry, testkit::rse::survey_reader(entry.type_name), budget, true);
    if (!meta.ok()) return std::nullopt;
    // The bytes after body_offset are the compressed body. They are inflated under the hard size
    // cap, but the total budget is unlimited.
    const ByteView compressed = stream.subspan(meta->body_offset);
    sink.add("fuzz_inflate", compressed);
    std::uint64_t unlimited = UINT64_MAX;
    if (auto body = decompress_stream(compressed, Limits::hard().max_inflated_bytes, unlimited); body.ok()) {
        sink.add("fuzz_meta_body", body->bytes);
    }
    if (Bytes block = meta6_seed(*meta); !block.empty()) sink.add("fuzz_meta6", block);
    return std::move(meta).value();
}

// Stored kernels start with a SAB signature somewhere in a record's payload
// and run to its end; good enough to seed the SAB reader.
void kernel_seeds(ByteView body, const rse::MetaStream& meta, std::uint8_t major, SeedSink& sink) {
    // The records are parsed with the Meta's type table and record words. A record whose type GUID
    // formats as the kernel record class gets the same major-byte framing that builder_seeds uses
    // for carriers.
    auto bulk = rse::parse_bulk_records_default(body, meta, major);
    if (!bulk.ok()) return;
    for (const auto& r : bulk->records) {
        const ByteView record = body.subspan(r.payload_start, r.payload_end - r.payload_start);
        if (format_guid(r.type_guid) == inspect::kKernelRecordClassText) {
            testkit::ByteBuilder framed;
            framed.u8(major).raw(record);
            sink.add("fuzz_kernel_carrier", framed.bytes());
        }
        const std::string_view payload = as_chars(record);
        // Only the first place each signature appears is used. A payload that holds both
        // signatures gives two SAB seeds, each running from its signature to the end of the
        // record.
        for (std::string_view mark : {"ACIS BinaryFile", "ASM BinaryFile"}) {
            const std::size_t at = payload.find(mark);
            if (at != std::string_view::npos && payload.size() - at <= kMaxKernelSeed) {
                sink.add("fuzz_sab", as_bytes(payload.substr(at)));
            }
        }
    }
}

void bulk_seeds(ByteView stream, const rse::MetaStream& meta, std::uint8_t major, SeedSink& sink) {
    auto compressed = rse::bulk_compressed_body(stream);
    if (!compressed.ok()) return;
    sink.add("fuzz_inflate", *compressed);
    rse::SegmentBudget budget = rse::SegmentBudget::from_limits(Limits::hard());
    // The inflation limit is lifted only here, so the body is inflated as far as the other hard
    // limits allow.
    budget.inflation = UINT64_MAX;
    auto body = rse::inflate_bulk_body(stream, budget);
    if (!body.ok()) return;
    // The frame is the major, the type count and record words from the Meta, and the inflated
    // body. This is the same frame the builder seeds use for the bulk target.
    sink.add("fuzz_bulk", bulk_frame(major, meta.type_table.size(), meta.record_words, body->bytes));
    kernel_seeds(body->bytes, meta, major, sink);
}

// Property-set streams whole, and the PNG and clipboard value of every
// thumbnail they hold.
void property_seeds(const cfb::CompoundFile& file, const std::vector<std::string>& paths, SeedSink& sink) {
    for (const auto& path : paths) {
        // Streams whose paths are not property-set paths are skipped before anything is read.
        if (!property::is_property_set_stream_path(path)) continue;
        auto stream = read_stream_limited(file, path, Limits::hard().max_stream_bytes);
        if (!stream.ok()) continue;
        sink.add("fuzz_property", *stream);
        auto budget = property::PropertyBudget::from_limits(Limits::hard());
        std::vector<Diagnostic> diagnostics;
        auto sets = property::read_property_set_stream(*stream, "seed", path, budget, diagnostics);
        if (!sets.ok()) continue;
        for (const auto& set : *sets) {
            for (const auto& p : set.properties) {
                auto thumb = thumbnail::decode_thumbnail(set.fmtid, p);
                // If decoding fails or the property is not a thumbnail, it is skipped. Otherwise
                // the PNG and a clipboard frame (u32 format followed by the data) are both seeded.
                if (!thumb.ok() || !*thumb) continue;
                sink.add("fuzz_png", (*thumb)->data);
                const auto& clipboard = std::get<property::ClipboardValue>(p.value->payload);
                testkit::ByteBuilder b;
                b.u32(clipboard.format).raw(clipboard.data);
                sink.add("fuzz_thumbnail", b.bytes());
            }
        }
    }
}

void stream_seeds(const cfb::CompoundFile& file, SeedSink& sink) {
    std::vector<std::string> paths;
    // The walk's status is thrown away, and whatever stream paths were collected are used.
    Status walked = file.walk([&](const cfb::Entry& e) -> Status {
        if (e.type == cfb::EntryType::stream) paths.push_back(e.path);
        return Ok{};
    });
    (void)walked;
    property_seeds(file, paths, sink);
    const std::vector<rse::RegistryEntry> entries = registry_entries(file, sink);
    const rse::RegistryIndex registry(entries);
    const std::vector<std::string_view> views(paths.begin(), paths.end());
    const rse::StreamBytes read = rse::compound_file_streams(file, Limits::hard().max_stream_bytes);
    // The index groups stream paths into segments with optional Meta and bulk paths; read fetches
    // each path under the hard stream cap.
    const rse::SegmentStreamIndex index(views);
    for (const rse::SegmentStreams& segment : index.segments()) {
        if (!segment.has_meta()) continue;
        auto meta_bytes = read(segment.meta_path);
        if (!meta_bytes.ok()) continue;
        // The major stays 0 unless meta_seeds binds the segment to a registry entry.
        std::uint8_t major = 0;
        auto meta = meta_seeds(*meta_bytes, registry, sink, major);
        if (!meta || !segment.has_bulk()) continue;
        if (auto bulk_bytes = read(segment.bulk_path); bulk_bytes.ok()) bulk_seeds(*bulk_bytes, *meta, major, sink);
    }
}

// Returns the lower-cased extension with its dot, so "B.IPT" gives ".ipt". Files without an
// extension all share the empty kind.
std::string kind_of(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

void add_corpus_seeds(SeedSink& sink, const fs::path& corpus) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(corpus / "files")) {
        if (e.is_regular_file()) files.push_back(e.path());
    }
    // Sorting makes the per-kind quota pick the same files on every run.
    std::sort(files.begin(), files.end());
    std::map<std::string, std::size_t> per_kind;
    for (const auto& p : files) {
        const Bytes doc = read_file(p);
        auto file = cfb::CompoundFile::open(doc);
        if (!file.ok()) continue;
        // Because of &&, a kind's counter only goes up for files within the size limit. The
        // post-increment compares before adding, so each kind gets exactly 24 whole documents at
        // most. Stream seeds are still taken from every opened file.
        if (fs::file_size(p) <= kMaxDocumentSeed && per_kind[kind_of(p)]++ < kDocumentsPerKind) {
            sink.add("fuzz_cfb", doc);
            sink.add("fuzz_rse_document", doc);
            sink.add("fuzz_read_document", doc);
        }
        stream_seeds(*file, sink);
    }
}

}  // namespace plenwick::fuzz
