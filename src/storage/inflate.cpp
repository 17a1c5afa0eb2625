/*
 * Picks the codec from the body's first four bytes and runs it on one InflateOutput. That output
 * holds the limit and charges the caller's budget, and the result is tagged with the codec word.
 */
#include "storage/inflate.hpp"

#include "storage/inflate_output.hpp"

namespace plenwick {

namespace {
constexpr std::uint8_t kZstdMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};
}

bool has_zstd_magic(ByteView body) {
    return body.size() >= 4 && std::equal(body.begin(), body.begin() + 4, kZstdMagic);
}

Result<InflatedStream> decompress_stream(ByteView body, std::uint64_t stream_cap, std::uint64_t& budget) {
    detail::InflateOutput out(stream_cap, budget);
    // A body shorter than four bytes, empty included, fails this check and goes to zlib.
    if (has_zstd_magic(body)) {
        PW_ASSIGN_OR_RETURN(Bytes bytes, detail::inflate_zstd_frame(body, out));
        return InflatedStream{std::move(bytes), kCodecZstd};
    }
    PW_ASSIGN_OR_RETURN(Bytes bytes, detail::inflate_zlib_member(body, out));
    return InflatedStream{std::move(bytes), kCodecZlib};
}

}  // namespace plenwick
