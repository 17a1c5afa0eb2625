/*
 * Times the analytic part writer step by step for a bench. time_part_writer runs the pipeline once
 * to check it works and to get the inputs each step needs, then times each step with best_of over
 * the given repeats. The returned phase times are sums and differences of these step times,
 * because several timed calls also repeat earlier steps.
 */
#include "support/part_writer_bench.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cfb/compound_file.hpp"
#include "inspect/document_inventory.hpp"
#include "solid/author/analytic_author.hpp"
#include "solid/author/box_author.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/meta_stream.hpp"
#include "support/bench_timing.hpp"
#include "write/part/analytic_part_writer.hpp"
#include "write/part/kernel_labels.hpp"
#include "write/part/rse_storage_writer.hpp"
#include "write/profile/part_profile.hpp"
#include "write/rse/bulk_writer.hpp"

namespace plenwick::testkit {
namespace {

// The uncompressed bodies of every Meta and bulk stream of the map.
std::vector<Bytes> stream_bodies(const OutputStreams& streams) {
    // Bulk streams lose an 18-byte prefix and Meta streams are cut by meta_compressed_body; other
    // streams and bodies that fail to inflate are dropped, which the caller's count check catches.
    std::vector<Bytes> bodies;
    constexpr std::size_t kBulkPrefix = 18;
    constexpr std::uint64_t kMaxBody = 1u << 30;
    for (const auto& [path, bytes] : streams) {
        std::optional<ByteView> frame;
        if (path.starts_with("/RSeStorage/B") && bytes.size() > kBulkPrefix) frame = ByteView(bytes).subspan(kBulkPrefix);
        if (path.starts_with("/RSeStorage/M"))
            if (auto body = rse::meta_compressed_body(ByteView(bytes))) frame = *body;
        if (!frame) continue;
        // The budget is reset for each stream, so each body may inflate to as much as 1 GiB.
        std::uint64_t budget = kMaxBody;
        if (auto inflated = decompress_stream(*frame, kMaxBody, budget)) bodies.push_back(std::move(inflated->bytes));
    }
    return bodies;
}

}  // namespace

Result<PartWriterSteps> time_part_writer(std::string_view specification, int repeats) {
    // This first pass returns the first error, so nothing is timed unless every step succeeds
    // once.
    PW_ASSIGN_OR_RETURN(write::PartDocument document, write::parse_part_document(specification));
    PW_ASSIGN_OR_RETURN(Bytes written, write::write_analytic_part(document));
    PW_ASSIGN_OR_RETURN(write::PreparedPart part, write::prepare_analytic_part(document));
    const std::size_t census = part.record_census;
    PW_ASSIGN_OR_RETURN(write::ProfileRegistry registry, write::build_part_registry(part));
    PW_TRY(write::complete_part_registry(registry, part, document));
    PW_ASSIGN_OR_RETURN(OutputStreams streams, write::write_rse_storage(registry));
    const std::vector<Bytes> bodies = stream_bodies(streams);
    // The count check stops the compression timing from running on a partial set of bodies.
    if (bodies.size() != 16) return Error(fmt::format("{} of 16 Meta and bulk bodies inflate", bodies.size()));
    PW_ASSIGN_OR_RETURN(const write::ProfileValue::array_t* records, write::profile_array(registry.profile, "records"));

    PartWriterSteps t;
    t.bytes = written.size();
    t.total = best_of(repeats, [&] { (void)write::write_analytic_part(document); });
    t.specification = best_of(repeats, [&] { (void)write::parse_part_document(specification); });
    t.profile = best_of(repeats, [&] { (void)write::load_part_profile(); });
    const double analytic = best_of(repeats, [&] { (void)author::author_analytic_brep(document.solid); });
    const double box = best_of(repeats, [&] { (void)author::author_box(part.box.size, part.box.origin); });
    const double labels = best_of(repeats, [&] {
        (void)write::label_analytic_sab(part.analytic_model, document.solid, write::LabelPass::source);
        (void)write::label_analytic_sab(part.analytic_model, document.solid, write::LabelPass::result);
    });
    const double prepare = best_of(repeats, [&] { (void)write::prepare_analytic_part(document); });
    // Preparing runs again inside this timing, so the prepare time is subtracted to leave the
    // registry build alone.
    const double build_registry = best_of(repeats, [&] {
        auto again = write::prepare_analytic_part(document);
        if (again) (void)write::build_part_registry(*again);
    }) - prepare;
    const double payloads = best_of(repeats, [&] {
        for (const write::ProfileValue& record : *records) (void)write::build_record_payload(registry, record);
    });
    const double storage = best_of(repeats, [&] { (void)write::write_rse_storage(registry); });
    // Compression is timed on the bodies inflated before, so it does not include writing the
    // storage.
    t.compression = best_of(repeats, [&] {
        for (const Bytes& body : bodies) (void)write::compress_bulk(ByteView(body));
    });
    const double container = best_of(repeats, [&] { (void)write_output_container(streams, inspect::kPartClsid); });
    t.self_read = best_of(repeats, [&] { (void)write::check_written_part(ByteView(written), census); });

    t.authoring = analytic + box + labels;
    // The subtraction treats prepare as holding analytic authoring and the profile load, and the
    // registry build as holding box authoring; the clamp at zero matters because best-of times
    // come from separate runs, e.g. prepare 5.0, analytic 3.0, profile 2.5 would give -0.5.
    t.records = std::max(0.0, prepare - analytic - t.profile) + std::max(0.0, build_registry - box) + payloads;
    // Storage writing is taken to include building the payloads and compressing, so both are
    // subtracted before the container time is added.
    t.streams = std::max(0.0, storage - payloads - t.compression) + container;
    return t;
}

}  // namespace plenwick::testkit
