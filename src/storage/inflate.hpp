// Inflation of segment-database stream bodies. A body is one zstd frame when
// it starts with the zstd magic, otherwise one zlib stream. Output is pulled
// in steps of at most 16 KiB and every step is charged to the document's
// inflation budget as it arrives, so neither a hostile body nor a run of
// bodies can make a read allocate more than its budgets allow.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace plenwick {

inline constexpr std::string_view kCodecZstd = "zstd";
inline constexpr std::string_view kCodecZlib = "zlib";

inline constexpr std::string_view kDecompressionLimitExceeded = "decompression byte limit exceeded";
inline constexpr std::string_view kTrailingAfterZstdFrame = "trailing data after zstd frame";
inline constexpr std::string_view kDeflateError = "deflate decompression error";
inline constexpr std::string_view kIncompleteZlibMember = "incomplete zlib member";
inline constexpr std::string_view kTrailingAfterZlibMember = "trailing data after zlib member";

// Largest output step requested from either codec.
inline constexpr std::size_t kInflateStepBytes = 16384;
// Frames that need a larger window are refused by the decoder.
inline constexpr int kZstdWindowLogMax = 26;

struct InflatedStream {
    Bytes bytes;
    std::string_view codec;  // kCodecZstd or kCodecZlib
};

// Inflates `body` under min(`stream_cap`, `budget`) output bytes. `budget` is
// the document's shared inflation budget: it is reduced by every byte the
// codec produced, also when the call fails; a zstd decoding failure spends it
// whole.
Result<InflatedStream> decompress_stream(ByteView body, std::uint64_t stream_cap, std::uint64_t& budget);

// True when `body` would be decoded as zstd.
bool has_zstd_magic(ByteView body);

}  // namespace plenwick
