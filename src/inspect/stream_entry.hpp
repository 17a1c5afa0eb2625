// One stream of an opened compound file as the read pipeline lists it.
#pragma once

#include <cstdint>
#include <string>

#include "base/json_writer.hpp"
#include "storage/stream_read.hpp"

namespace plenwick::inspect {

struct StreamEntry {
    std::string path;     // "/" separators; a stored "\" becomes "/"
    std::uint64_t bytes;  // the size declared by the directory entry
    // The directory entry, which reads the stream without a look-up by path;
    // 0 when the path is not the stored one (a name held a "\").
    std::uint32_t entry_id = 0;

    bool operator==(const StreamEntry&) const = default;
};

void write_json(JsonWriter& w, const StreamEntry& entry);

// The whole listed stream under `limit`, as read_stream_limited reads it.
inline Result<Bytes> read_listed_stream(const cfb::CompoundFile& file, const StreamEntry& stream, std::uint64_t limit) {
    return read_listed_stream_limited(file, stream.path, stream.entry_id, stream.bytes, limit);
}

}  // namespace plenwick::inspect
