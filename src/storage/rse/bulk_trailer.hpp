// Record trailers of bulk streams from segment major 19 on: typed
// properties (checked and skipped) and named references.
#pragma once

#include <cstdint>
#include <vector>

#include "base/struct_reader.hpp"
#include "storage/rse/bulk_stream.hpp"

namespace plenwick::rse::detail {

Status read_record_trailer(StructReader& r, std::uint64_t& work, bool keep_references,
                           std::vector<TrailerReference>& references);

}  // namespace plenwick::rse::detail
