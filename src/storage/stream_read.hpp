// Whole-stream reads from an opened compound file under a byte limit.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "cfb/compound_file.hpp"

namespace plenwick {

// The whole stream at `path` ("/" separators), or an error text: the path,
// ": " and the reader's text when the stream cannot be opened; "stream byte
// limit: {path}" when its declared length exceeds `limit` (nothing is read
// then); "stream byte limit exceeded" when more than `limit` bytes arrive;
// the reader's text alone when a read fails. Reads at most limit + 1 bytes.
Result<Bytes> read_stream_limited(const cfb::CompoundFile& file, std::string_view path,
                                  std::uint64_t limit);

// The same for a stream a walk of `file` listed: `entry_id` is its directory
// entry and `declared` its declared size, so the stream is read without
// looking its path up; an `entry_id` of 0 looks `path` up instead. `path`
// names the stream in error texts either way.
Result<Bytes> read_listed_stream_limited(const cfb::CompoundFile& file, std::string_view path, std::uint32_t entry_id,
                                         std::uint64_t declared, std::uint64_t limit);

}  // namespace plenwick
