/*
 * Times the drawing inventory against the plain inflation inside it. run_drawing_bench first
 * inventories each document once. This pass counts framed segments, records and inflated bytes,
 * and collect copies each framed segment's compressed bulk and Meta bodies. It then times, best of
 * repeats, the full inventory, the document read alone, inflating the bulk bodies, and inflating
 * bulk plus Meta. The bodies are copied before any timing, so stream reading stays out of the
 * inflation figures.
 */
#include "support/drawing_bench.hpp"

#include <algorithm>
#include <chrono>

#include "base/limits.hpp"
#include "cfb/compound_file.hpp"
#include "drawing/inventory.hpp"
#include "inspect/read_document.hpp"
#include "storage/inflate.hpp"
#include "storage/stream_read.hpp"
#include "support/bench_timing.hpp"

namespace plenwick::testkit::drawing {

namespace {

struct Bodies {
    std::vector<Bytes> bulk;  // compressed bodies, copied once outside the timings
    std::vector<Bytes> meta;
};

void collect(ByteView doc, const plenwick::drawing::DrawingInventory& inv, Bodies& bodies) {
    auto file = cfb::CompoundFile::open(doc);
    if (!file) return;
    const std::uint64_t limit = Limits::hard().max_stream_bytes;
    for (const auto& seg : inv.segments) {
        // The bulk and Meta pointers are dereferenced only for framed segments, as in the counting
        // loop of run_drawing_bench.
        if (seg.status != plenwick::drawing::SegmentStatus::framed) continue;
        auto bulk = read_stream_limited(*file, seg.bulk->source.stream(), limit);
        auto meta = read_stream_limited(*file, seg.meta->source.stream(), limit);
        // A segment whose streams cannot be read within the limit adds no bodies, so bulk_bodies
        // can fall below framed_segments.
        if (!bulk || !meta) continue;
        // Starting at body_source.start_offset keeps only the compressed body, without the
        // stream's leading bytes.
        bodies.bulk.emplace_back(bulk->begin() + static_cast<std::ptrdiff_t>(seg.bulk->body_source.start_offset), bulk->end());
        bodies.meta.emplace_back(meta->begin() + static_cast<std::ptrdiff_t>(seg.meta->body_source.start_offset), meta->end());
    }
}

void inflate_all(const std::vector<Bytes>& bodies) {
    const Limits limits = Limits::hard();
    for (const Bytes& body : bodies) {
        // Each body starts from the full total allowance, so one body's inflation never limits the
        // next.
        std::uint64_t budget = limits.max_total_inflated_bytes;
        auto out = decompress_stream(body, limits.max_inflated_bytes, budget);
        // These bodies inflated during the inventory; a failure here is treated as an internal
        // fault rather than timing a shorter run.
        if (!out) internal_fault("bench body no longer inflates");
    }
}

}  // namespace

DrawingBenchFigures run_drawing_bench(const std::vector<ByteView>& documents, int repeats) {
    DrawingBenchFigures f;
    Bodies bodies;
    for (ByteView doc : documents) {
        auto inv = plenwick::drawing::inventory_drawing(doc, "bench", Limits::hard(), DrawingLimits::hard());
        // Documents the inventory rejects add no counts or bodies, but every timing loop below
        // still reads them.
        if (!inv) continue;
        ++f.drawings;
        for (const auto& seg : inv->segments) {
            if (seg.status != plenwick::drawing::SegmentStatus::framed) continue;
            ++f.framed_segments;
            f.records += seg.observations.size();
            f.decoded_records += seg.records.size();
            f.bulk_inflated_bytes += seg.bulk->inflated_bytes;
            f.meta_inflated_bytes += seg.meta->inflated_bytes;
        }
        collect(doc, *inv, bodies);
    }
    // Counts the bulk bodies actually copied, not the framed segments seen.
    f.bulk_bodies = bodies.bulk.size();
    f.inventory_seconds = best_of(repeats, [&] {
        for (ByteView doc : documents)
            (void)plenwick::drawing::inventory_drawing(doc, "bench", Limits::hard(), DrawingLimits::hard());
    });
    f.document_read_seconds = best_of(repeats, [&] {
        for (ByteView doc : documents) (void)inspect::admit_document(doc, "bench", Limits::hard());
    });
    f.bulk_inflate_seconds = best_of(repeats, [&] { inflate_all(bodies.bulk); });
    f.all_inflate_seconds = best_of(repeats, [&] {
        inflate_all(bodies.bulk);
        inflate_all(bodies.meta);
    });
    return f;
}

}  // namespace plenwick::testkit::drawing
