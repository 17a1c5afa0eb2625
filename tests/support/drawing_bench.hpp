// Timings behind bench/drawing_bench.py: the drawing inventory of whole
// documents against inflating the same Meta and bulk bodies alone.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.hpp"

namespace plenwick::testkit::drawing {

struct DrawingBenchFigures {
    std::uint64_t drawings = 0;
    std::uint64_t framed_segments = 0;
    std::uint64_t records = 0;
    std::uint64_t decoded_records = 0;
    std::uint64_t bulk_bodies = 0;
    std::uint64_t bulk_inflated_bytes = 0;
    std::uint64_t meta_inflated_bytes = 0;
    double inventory_seconds = 0;     // inventory_drawing of every document
    double document_read_seconds = 0; // the document read alone that the inventory starts with
    double bulk_inflate_seconds = 0;  // decompress_stream over the framed bulk bodies
    double all_inflate_seconds = 0;   // the same plus the framed Meta bodies
};

// Best of `repeats` runs for each timing.
DrawingBenchFigures run_drawing_bench(const std::vector<ByteView>& documents, int repeats);

}  // namespace plenwick::testkit::drawing
