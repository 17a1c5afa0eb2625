/*
 * Times three passes over the compressed Meta and bulk bodies of a set of segment databases:
 * inflation through decompress_stream, the same bodies through zlib's uncompress or zstd's
 * one-shot call, and a full survey_segment_database decode of each document. collect_bodies runs
 * first and inflates every body once to learn its size and codec, which the one-shot pass needs to
 * size its output buffer. Each figure is the best of `repeats` runs via best_of.
 */
#include "support/rse_bench.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

#include <zlib.h>
#include <zstd.h>

#include "base/limits.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/segment_reader.hpp"
#include "support/rse_survey.hpp"
#include "support/bench_timing.hpp"

namespace plenwick::testkit::rse {

namespace {

// A view into the caller's documents, which must outlive it; `inflated` is the size
// decompress_stream produced and `zstd` picks the one-shot codec.
struct Body {
    ByteView compressed;
    std::size_t inflated = 0;
    bool zstd = false;
};

// The compressed bodies of every segment's Meta and bulk streams, with
// their inflated sizes; bodies that do not inflate are left out.
std::vector<Body> collect_bodies(const std::vector<StreamMap>& documents) {
    namespace prse = plenwick::rse;
    std::vector<Body> bodies;
    const Limits limits = Limits::hard();
    // Bodies whose extraction or inflation fails are skipped and count in no figure; one budget
    // value serves as limit and running total and is renewed for each body.
    auto add = [&](Result<ByteView> body) {
        if (!body.ok()) return;
        std::uint64_t budget = limits.max_inflated_bytes;
        auto out = decompress_stream(*body, budget, budget);
        if (out.ok()) bodies.push_back({*body, out->bytes.size(), out->codec == kCodecZstd});
    };
    for (const auto& doc : documents) {
        std::vector<std::string_view> paths;
        for (const auto& kv : doc) paths.emplace_back(kv.first);
        // Groups the document's stream paths by segment so each segment's Meta and bulk paths can
        // be looked up in `doc`.
        const prse::SegmentStreamIndex index(paths);
        for (const prse::SegmentStreams& s : index.segments()) {
            if (s.has_meta()) add(prse::meta_compressed_body(doc.at(std::string(s.meta_path))));
            if (s.has_bulk()) add(prse::bulk_compressed_body(doc.at(std::string(s.bulk_path))));
        }
    }
    return bodies;
}

// `out` is sized from the length decompress_stream gave for the same bytes, so any codec error or
// different length throws instead of being timed as a success.
void oneshot(const Body& b, Bytes& out, ZSTD_DCtx* dctx) {
    out.resize(b.inflated);
    if (b.zstd) {
        std::size_t n = ZSTD_decompressDCtx(dctx, out.data(), out.size(), b.compressed.data(), b.compressed.size());
        if (ZSTD_isError(n) || n != b.inflated) throw std::runtime_error("zstd one-shot failed");
        return;
    }
    uLongf n = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &n, b.compressed.data(), static_cast<uLong>(b.compressed.size())) != Z_OK ||
        n != b.inflated) {
        throw std::runtime_error("zlib one-shot failed");
    }
}

}  // namespace

BenchFigures run_rse_bench(const std::vector<StreamMap>& documents, int repeats) {
    BenchFigures f;
    const std::vector<Body> bodies = collect_bodies(documents);
    for (const Body& b : bodies) {
        ++f.bodies;
        f.compressed_bytes += b.compressed.size();
        f.inflated_bytes += b.inflated;
    }
    const Limits limits = Limits::hard();
    std::uint64_t sink = 0;
    f.stream_inflate_seconds = best_of(repeats, [&] {
        for (const Body& b : bodies) {
            // Renewed per body, as in collect_bodies, so a pass over many bodies never exhausts
            // the total budget.
            std::uint64_t budget = limits.max_total_inflated_bytes;
            auto out = decompress_stream(b.compressed, limits.max_inflated_bytes, budget);
            sink += out.ok() ? out->bytes.size() : 0;
        }
    });
    // One zstd context reused over all bodies and runs, freed by the unique_ptr.
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    Bytes scratch;
    f.oneshot_inflate_seconds = best_of(repeats, [&] {
        for (const Body& b : bodies) {
            oneshot(b, scratch, dctx.get());
            sink += scratch.size();
        }
    });
    // Covers registry parsing and the Meta and bulk reads of every segment, for comparison with
    // the inflation-only passes.
    f.decode_seconds = best_of(repeats, [&] {
        for (const auto& doc : documents) {
            std::vector<std::string> paths;
            for (const auto& kv : doc) paths.push_back(kv.first);
            auto outcome = survey_segment_database(
                paths, [&](std::string_view p) -> Result<Bytes> { return doc.at(std::string(p)); }, limits);
            sink += outcome.segments.size();
        }
    });
    // Every pass adds its output sizes to `sink`, so the timed results are used; zero with bodies
    // present means nothing inflated.
    if (sink == 0 && !bodies.empty()) throw std::runtime_error("nothing inflated");
    return f;
}

}  // namespace plenwick::testkit::rse
