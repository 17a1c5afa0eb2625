// Timings behind bench/rse_bench.py: inflation of every segment body through
// decompress_stream against the codecs' one-shot calls on the same bytes,
// and a whole segment-database decode against inflation alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/bytes.hpp"

namespace plenwick::testkit::rse {

using StreamMap = std::map<std::string, Bytes>;

struct BenchFigures {
    std::uint64_t bodies = 0;
    std::uint64_t compressed_bytes = 0;
    std::uint64_t inflated_bytes = 0;
    double stream_inflate_seconds = 0;   // decompress_stream over every body
    double oneshot_inflate_seconds = 0;  // uncompress / ZSTD_decompressDCtx over the same bodies
    double decode_seconds = 0;           // registries, Meta and bulk streams of every document
};

// Best of `repeats` runs for each figure.
BenchFigures run_rse_bench(const std::vector<StreamMap>& documents, int repeats);

}  // namespace plenwick::testkit::rse
