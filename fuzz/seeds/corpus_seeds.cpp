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
#include "storage/thumbnail/thumbnail.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/meta_stream.hpp"
#include "storage/rse/registry.hpp"
#include "storage/stream_read.hpp"
#include "support/rse_survey.hpp"
#include "support/testkit.hpp"

namespace plenwick::fuzz {

namespace {

namespace fs = std::filesystem;

// Whole documents above this size mutate slowly; the smaller ones cover
// every kind and release.
constexpr std::uintmax_t kMaxDocumentSeed = 256 * 1024;
constexpr std::size_t kDocumentsPerKind = 24;
constexpr std::string_view kRse = "/RSeStorage/";
// Larger kernels are cut to the SAB target's -max_len; these read whole.
constexpr std::size_t kMaxKernelSeed = 64 * 1024;

Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Owner {
    std::uint8_t major;
    std::string type_name;
};

// Segment id -> owner, from the document's registry.
std::map<GuidBytes, Owner> owners(const cfb::CompoundFile& file, SeedSink& sink) {
    std::map<GuidBytes, Owner> out;
    auto stream = read_stream_limited(file, "/RSeStorage/RSeSegInfo", Limits::hard().max_stream_bytes);
    if (!stream.ok()) return out;
    sink.add("fuzz_registry", *stream);
    std::uint64_t work = UINT64_MAX;
    auto entries = rse::parse_segment_registry_entries(*stream, work);
    if (!entries.ok()) return out;
    for (const auto& e : *entries) out[e.segment_id] = {e.segment_major, e.type_name};
    return out;
}

Bytes meta6_seed(const rse::MetaStream& meta) {
    for (const auto& s : meta.raw_sections) {
        if (s.tag != 6) continue;
        testkit::ByteBuilder b;
        b.u32(s.count).raw(s.bytes);
        return b.take();
    }
    return {};
}

// The Meta stream's seeds; the parsed Meta when it reads.
std::optional<rse::MetaStream> meta_seeds(ByteView stream, const std::map<GuidBytes, Owner>& owners, SeedSink& sink,
                                          std::uint8_t& major) {
    sink.add("fuzz_meta", stream);
    auto id = rse::probe_meta_header(stream);
    if (!id.ok()) return std::nullopt;
    auto owner = owners.find(id->segment_id);
    if (owner == owners.end()) return std::nullopt;
    major = owner->second.major;
    auto options = testkit::rse::meta_options_for(owner->second.type_name, major);
    options.keep_raw_sections = true;
    const Limits limits = Limits::hard();
    std::uint64_t inflation = limits.max_total_inflated_bytes;
    std::uint64_t work = UINT64_MAX;
    auto meta = rse::parse_meta_stream(stream, limits, inflation, work, options);
    if (!meta.ok()) return std::nullopt;
    const ByteView compressed = stream.subspan(meta->body_offset);
    sink.add("fuzz_inflate", compressed);
    std::uint64_t budget = UINT64_MAX;
    if (auto body = decompress_stream(compressed, limits.max_inflated_bytes, budget); body.ok()) {
        sink.add("fuzz_meta_body", body->bytes);
    }
    if (Bytes block = meta6_seed(*meta); !block.empty()) sink.add("fuzz_meta6", block);
    return std::move(meta).value();
}

// Stored kernels start with a SAB signature somewhere in a record's payload
// and run to its end; good enough to seed the SAB reader.
void kernel_seeds(ByteView body, const rse::MetaStream& meta, std::uint8_t major, SeedSink& sink) {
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
        for (std::string_view mark : {"ACIS BinaryFile", "ASM BinaryFile"}) {
            const std::size_t at = payload.find(mark);
            if (at != std::string_view::npos && payload.size() - at <= kMaxKernelSeed) {
                sink.add("fuzz_sab", as_bytes(payload.substr(at)));
            }
        }
    }
}

void bulk_seeds(ByteView stream, const rse::MetaStream& meta, std::uint8_t major, SeedSink& sink) {
    if (stream.size() < rse::kBulkPrefixBytes) return;
    const ByteView compressed = stream.subspan(rse::kBulkPrefixBytes);
    sink.add("fuzz_inflate", compressed);
    std::uint64_t budget = UINT64_MAX;
    auto body = decompress_stream(compressed, Limits::hard().max_inflated_bytes, budget);
    if (!body.ok()) return;
    sink.add("fuzz_bulk", bulk_frame(major, meta.type_table.size(), meta.record_words, body->bytes));
    kernel_seeds(body->bytes, meta, major, sink);
}

// Property-set streams whole, and the PNG and clipboard value of every
// thumbnail they hold.
void property_seeds(const cfb::CompoundFile& file, const std::vector<std::string>& paths, SeedSink& sink) {
    for (const auto& path : paths) {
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
    Status walked = file.walk([&](const cfb::Entry& e) -> Status {
        if (e.type == cfb::EntryType::stream) paths.push_back(e.path);
        return Ok{};
    });
    (void)walked;
    property_seeds(file, paths, sink);
    const auto ids = owners(file, sink);
    const std::uint64_t limit = Limits::hard().max_stream_bytes;
    for (const auto& path : paths) {
        if (path.rfind(kRse, 0) != 0 || path.size() < kRse.size() + 2 || path[kRse.size()] != 'M') continue;
        const std::string token = path.substr(kRse.size() + 1);
        if (token.find('/') != std::string::npos) continue;
        auto meta_bytes = read_stream_limited(file, path, limit);
        if (!meta_bytes.ok()) continue;
        std::uint8_t major = 0;
        auto meta = meta_seeds(*meta_bytes, ids, sink, major);
        if (!meta) continue;
        auto bulk_bytes = read_stream_limited(file, std::string(kRse) + "B" + token, limit);
        if (bulk_bytes.ok()) bulk_seeds(*bulk_bytes, *meta, major, sink);
    }
}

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
    std::sort(files.begin(), files.end());
    std::map<std::string, std::size_t> per_kind;
    for (const auto& p : files) {
        const Bytes doc = read_file(p);
        auto file = cfb::CompoundFile::open(doc);
        if (!file.ok()) continue;
        if (fs::file_size(p) <= kMaxDocumentSeed && per_kind[kind_of(p)]++ < kDocumentsPerKind) {
            sink.add("fuzz_cfb", doc);
            sink.add("fuzz_rse_document", doc);
            sink.add("fuzz_read_document", doc);
        }
        stream_seeds(*file, sink);
    }
}

}  // namespace plenwick::fuzz
