// One stream of an opened compound file as the read pipeline lists it.
#pragma once

#include <cstdint>
#include <string>

#include "base/json_writer.hpp"

namespace plenwick::inspect {

struct StreamEntry {
    std::string path;     // "/" separators; a stored "\" becomes "/"
    std::uint64_t bytes;  // the size declared by the directory entry

    bool operator==(const StreamEntry&) const = default;
};

void write_json(JsonWriter& w, const StreamEntry& entry);

}  // namespace plenwick::inspect
