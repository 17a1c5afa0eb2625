// The part writer's time split by step for the benchmarks: each step run
// alone, best of N, and the shares derived from them.
#pragma once

#include <string_view>

#include "base/result.hpp"

namespace plenwick::testkit {

struct PartWriterSteps {
    double total = 0;         // the whole write_analytic_part
    double specification = 0; // reading the JSON specification
    double profile = 0;       // parsing the embedded part recipe profile
    double authoring = 0;     // the analytic solid, the box and both kernel labellings
    double records = 0;       // display validation, graphics records, registry, every record payload
    double streams = 0;       // document streams, bulk framing, Meta streams, registry, container
    double compression = 0;   // compressing every Meta and bulk body
    double self_read = 0;     // the read pipeline and the part framing census
    std::size_t bytes = 0;    // the document's length
};

Result<PartWriterSteps> time_part_writer(std::string_view specification, int repeats);

}  // namespace plenwick::testkit
