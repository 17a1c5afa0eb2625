/*
 * Builds seed inputs for the assembly fuzz targets and adds them to a SeedSink under each target's
 * name. add_assembly_builder_seeds makes seeds from testkit layouts: UFRx streams behind a form
 * byte, identity and placement records behind a kind byte, whole assemblies, and inputs for the
 * assembly writer. add_assembly_corpus_seeds walks a corpus directory in sorted order and opens
 * each .ipt or .iam compound file. From each one it takes the UFRx stream, the whole document (up
 * to a size and count cap), and the records cut out of each assembly segment's bulk body. Any
 * failed read or parse only skips that seed.
 */
#include "seeds/assembly_seeds.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "assembly/segment_records.hpp"
#include "cfb/compound_file.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/meta_stream.hpp"
#include "storage/rse/registry.hpp"
#include "storage/rse/storage_name.hpp"
#include "storage/stream_read.hpp"
#include "support/assembly_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::fuzz {

namespace {

namespace fs = std::filesystem;
namespace ufrx = testkit::ufrx;
namespace tka = testkit::assembly;

// Whole documents larger than 256 KiB are not added as seeds. kWholeAssemblies caps how many whole
// assemblies are added across the entire corpus.
constexpr std::uintmax_t kMaxDocumentSeed = 256 * 1024;
constexpr std::size_t kWholeAssemblies = 24;

// Puts one selector byte in front of the payload. For fuzz_ufrx the low bit is the form (1 for
// assembly, 0 for part). For records, 0 marks identity and 1 marks placement.
Bytes framed(std::uint8_t first, ByteView rest) {
    testkit::ByteBuilder b;
    b.u8(first).raw(rest);
    return b.take();
}

// Works on a copy, so each variant differs from base only in the terminal bytes of one occurrence.
Bytes with_terminal(const ufrx::UfrxLayout& base, std::size_t occurrence, Bytes terminal) {
    ufrx::UfrxLayout layout = base;
    layout.occurrences[occurrence].terminal = std::move(terminal);
    return ufrx::build_ufrx(layout);
}

// Each stream varies one part of the assembly layout: the base, one built with argument 0, a rich
// layout with model states, references, exports and properties, and base with three kinds of
// terminal bytes.
std::vector<Bytes> ufrx_streams() {
    std::vector<Bytes> out;
    const ufrx::UfrxLayout base = ufrx::assembly_ufrx(2);
    out.push_back(ufrx::build_ufrx(base));
    out.push_back(ufrx::build_ufrx(ufrx::assembly_ufrx(0)));
    ufrx::UfrxLayout rich = ufrx::assembly_ufrx(3);
    rich.model_states.push_back({u"Variant", 2});
    rich.embedded_references = 2;
    rich.references[0].flags = 33;
    rich.references[0].member_name = u"Member";
    rich.references[0].alignment_word = 0;
    rich.references[0].state_groups = {{1, 2, 3}, {4, 5, 6}};
    rich.occurrences[0].padding_words = 3;
    rich.occurrences[0].exports = {ufrx::ExportEntryLayout{}};
    rich.occurrences[1].sections[1].properties = {{1, 5, {}, 0, testkit::hex("02000000 4100 4200"), 0},
                                                  {0, 7, {}, 0, {1}, 0},
                                                  {1, 2, {}, 0, Bytes(16, 3), 0}};
    out.push_back(ufrx::build_ufrx(rich));
    out.push_back(with_terminal(base, 1, testkit::hex("ffffffff 00000000")));
    out.push_back(with_terminal(base, 0, testkit::hex("01000000")));
    testkit::ByteBuilder named;  // a text16, 16 bytes, a text8
    named.raw(testkit::hex("03000000 6100 6200 6300")).zeros(16).raw(testkit::hex("01000000 74"));
    out.push_back(with_terminal(base, 0, named.take()));
    testkit::ByteBuilder block;  // one export block of one entry with two items
    block.raw(testkit::hex("01000000 02000000 4200 6b00 01000000 01000000 01 19 02000000 19 07000000 19 08000000"))
        .u32(0)
        .zeros(13);
    out.push_back(with_terminal(base, 0, block.take()));
    return out;
}

// For each kind there are two seeds, one with the default layout and one with more fields set,
// framed 0 for identity and 1 for placement.
void add_records(SeedSink& sink) {
    tka::IdentityRecordLayout identity;
    sink.add("fuzz_assembly_record", framed(0, tka::identity_record(identity)));
    identity.related_references = {5, 6, 7};
    identity.related_metadata = {1, 2};
    sink.add("fuzz_assembly_record", framed(0, tka::identity_record(identity)));
    tka::PlacementRecordLayout placement;
    sink.add("fuzz_assembly_record", framed(1, tka::placement_record(placement)));
    placement.transform.prefix = true;
    placement.transform.matrix.at(0, 3) = 1.5;
    placement.transform.matrix.at(1, 2) = 0.25;
    placement.suffix = {1, 2, 3, 4};
    sink.add("fuzz_assembly_record", framed(1, tka::placement_record(placement)));
}

// The assembly writer's inputs: specifications, and part documents behind a file name.
void add_assembly_input_seeds(SeedSink& sink) {
    // The same specification in two forms, an object and an array, both framed 0. Frame 1, built
    // by named below, holds a name length byte, the file name and then a document.
    for (std::string_view spec : {R"({"name":"A","part_number":"P","occurrences":[{"part":0,"name":"Bolt:1"}]})",
                                  R"(["A","P",[[0,"Bolt:1"],[1,"Nut:1"]]])"})
        sink.add("fuzz_assembly_input", framed(0, as_bytes(spec)));
    const std::string_view name = "part.ipt";
    auto named = [&](const Bytes& document) {
        testkit::ByteBuilder b;
        b.u8(1).u8(static_cast<std::uint8_t>(name.size())).raw(as_bytes(name)).raw(document);
        return b.take();
    };
    ufrx::UfrxLayout identity = ufrx::part_ufrx();
    identity.document_id[0] = identity.database_revision_id[0] = 1;
    testkit::DocumentLayout part = tka::part_with_ufrx();
    // Clears the extra streams so the only one left is the rebuilt /UFRxDoc.
    part.extra_streams.clear();
    part.extra_streams.emplace_back("/UFRxDoc", ufrx::build_ufrx(identity));
    sink.add("fuzz_assembly_input", named(testkit::build_document(part)));
    sink.add("fuzz_assembly_input", named(tka::build_assembly(tka::placed_assembly(1))));
}

}  // namespace

void add_assembly_builder_seeds(SeedSink& sink) {
    sink.add("fuzz_ufrx", framed(0, ufrx::build_ufrx(ufrx::part_ufrx())));
    for (const Bytes& stream : ufrx_streams()) sink.add("fuzz_ufrx", framed(1, stream));
    add_records(sink);
    for (std::uint32_t n : {1u, 3u}) sink.add("fuzz_inspect_assembly", tka::build_assembly(tka::placed_assembly(n)));
    // Occurrence 2 takes occurrence id 1, and the first reference is added a second time, so this
    // seed carries a repeated id and a repeated reference.
    tka::AssemblyLayout shared = tka::placed_assembly(3);
    shared.ufrx.occurrences[2].occurrence_id = 1;
    shared.ufrx.references.push_back(shared.ufrx.references[0]);
    sink.add("fuzz_inspect_assembly", tka::build_assembly(shared));
    sink.add("fuzz_inspect_assembly", testkit::build_document(tka::part_with_ufrx()));
    add_assembly_input_seeds(sink);
}

namespace {

// The identity and placement records of one segment, each framed with its kind.
void segment_record_seeds(const cfb::CompoundFile& file, const rse::RegistryEntry& entry, SeedSink& sink) {
    // Segments whose type name maps to other hold no assembly records, so they are skipped.
    const assembly::AssemblySegmentKind kind = assembly::assembly_segment_kind(entry.type_name);
    if (kind == assembly::AssemblySegmentKind::other) return;
    const Limits limits = Limits::hard();
    auto meta_bytes = read_stream_limited(file, rse::meta_stream_path(entry.segment_id), limits.max_stream_bytes);
    auto bulk_bytes = read_stream_limited(file, rse::bulk_stream_path(entry.segment_id), limits.max_stream_bytes);
    // A bulk stream shorter than its prefix is skipped, because the subspan past the prefix below
    // would then be out of range.
    if (!meta_bytes.ok() || !bulk_bytes.ok() || bulk_bytes->size() < rse::kBulkPrefixBytes) return;
    auto meta = rse::parse_meta_stream_default(*meta_bytes, limits);
    if (!meta.ok()) return;
    // decompress_stream draws this budget down as it inflates.
    std::uint64_t budget = limits.max_total_inflated_bytes;
    auto body = decompress_stream(ByteView(*bulk_bytes).subspan(rse::kBulkPrefixBytes), limits.max_inflated_bytes,
                                  budget);
    if (!body.ok()) return;
    auto bulk = rse::parse_bulk_records_default(body->bytes, *meta, entry.segment_major);
    if (!bulk.ok()) return;
    for (const rse::BulkRecord& r : bulk->records) {
        const auto record_kind = assembly::assembly_record_kind(kind, r.type_guid);
        if (record_kind == assembly::AssemblyRecordKind::none) continue;
        // The offsets point into the inflated body, not the stored stream, so the payload is cut
        // from body->bytes.
        const ByteView payload = ByteView(body->bytes).subspan(r.payload_start, r.payload_end - r.payload_start);
        // The bool turns into 1 for placement and 0 for identity, the same kind bytes add_records
        // uses.
        sink.add("fuzz_assembly_record", framed(record_kind == assembly::AssemblyRecordKind::placement, payload));
    }
}

void document_seeds(const fs::path& path, bool is_assembly, std::size_t& whole, SeedSink& sink) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file into memory before the compound file is opened.
    const Bytes doc{std::istreambuf_iterator<char>(in), {}};
    auto file = cfb::CompoundFile::open(doc);
    if (!file.ok()) return;
    const Limits limits = Limits::hard();
    // Framed with 1 for .iam and 0 for .ipt, which matches the form bit that fuzz_ufrx reads.
    if (auto stream = read_stream_limited(*file, "/UFRxDoc", limits.max_stream_bytes); stream.ok())
        sink.add("fuzz_ufrx", framed(is_assembly ? 1 : 0, *stream));
    if (!is_assembly) return;
    // The size test runs first, so an oversized document does not use up one of the
    // kWholeAssemblies places.
    if (doc.size() <= kMaxDocumentSeed && whole++ < kWholeAssemblies) sink.add("fuzz_inspect_assembly", doc);
    auto registry = read_stream_limited(*file, rse::kSegmentRegistryPath, limits.max_stream_bytes);
    if (!registry.ok()) return;
    // The work budget is unbounded here, and only the hard stream-size limit bounds the read.
    std::uint64_t work = UINT64_MAX;
    auto entries = rse::parse_segment_registry_entries(*registry, work);
    if (!entries.ok()) return;
    for (const rse::RegistryEntry& e : *entries) segment_record_seeds(*file, e, sink);
}

}  // namespace

void add_assembly_corpus_seeds(SeedSink& sink, const fs::path& corpus) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(corpus / "files"))
        if (e.is_regular_file()) files.push_back(e.path());
    // Sorting makes the seed order the same however the directory iteration returns the files.
    std::sort(files.begin(), files.end());
    std::size_t whole = 0;
    for (const fs::path& p : files) {
        std::string ext = p.extension().string();
        // The extension is lower-cased, so names like part.IPT still match.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".ipt" || ext == ".iam") document_seeds(p, ext == ".iam", whole, sink);
    }
}

}  // namespace plenwick::fuzz
