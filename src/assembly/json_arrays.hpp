// Fixed-size number groups of the assembly records (save versions, state
// pairs, masks, bytes16 values) are written as arrays of numbers, not hex.
#pragma once

#include "base/json_writer.hpp"

namespace plenwick::assembly {

template <class Range>
void write_number_array(JsonWriter& w, const Range& values) {
    w.begin_array();
    for (auto v : values) w.value(v);
    w.end_array();
}

}  // namespace plenwick::assembly
