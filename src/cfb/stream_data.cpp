/*
 * Locates and copies a stream's bytes. stream_chain picks the mini FAT or the FAT by the stream's
 * declared size and follows the chain. copy_sectors then gathers those sectors into one buffer,
 * reaching mini sectors through the mini stream's own chain.
 */
#include <cstring>

#include <fmt/format.h>

#include "cfb/reader_state.hpp"

namespace plenwick::cfb {

namespace {

constexpr const char* kBeyondInput = "{}: sector {} lies outside the file";

}  // namespace

StreamLabel stream_label(std::uint32_t id) {
    StreamLabel label;
    fmt::format_to(std::back_inserter(label), "stream entry {}", id);
    return label;
}

Result<std::vector<std::uint32_t>> stream_chain(const ReaderState& st, std::string_view what, std::uint32_t start,
                                                std::uint64_t size, std::uint64_t bytes, bool strict) {
    if (size < format::kMiniStreamCutoff) {
        // The mini stream's declared size, counted in 64-byte mini sectors, plays the part here
        // that geo.present() plays for the FAT.
        const std::uint64_t present = sectors_for(st.mini_size, format::kMiniSectorShift);
        return follow_chain(st.minifat, {what, start, sectors_for(bytes, format::kMiniSectorShift), present, strict});
    }
    return follow_chain(st.fat.next, {what, start, sectors_for(bytes, st.geo.shift()), st.geo.present(), strict});
}

Result<Bytes> copy_sectors(const ReaderState& st, std::string_view what,
                           const std::vector<std::uint32_t>& chain, std::uint64_t bytes, bool mini) {
    const ByteView data = st.geo.data();
    const std::uint32_t unit = mini ? format::kMiniSectorBytes : st.geo.size();
    Bytes out(static_cast<std::size_t>(bytes));
    std::uint64_t done = 0;
    for (std::uint32_t s : chain) {
        std::uint64_t offset;
        if (mini) {
            const std::uint64_t pos = static_cast<std::uint64_t>(s) << format::kMiniSectorShift;
            // For mini sector 70 in a version 3 file, pos = 4480, so it lies in mini_chain[4480 >>
            // 9 = 8] at byte 4480 & 511 = 384.
            offset = st.geo.offset(st.mini_chain[pos >> st.geo.shift()]) + (pos & (st.geo.size() - 1));
        } else {
            offset = st.geo.offset(s);
        }
        // Only the last unit is partial: reading 100 bytes in mini sectors takes 64, then 36.
        const std::uint64_t take = std::min<std::uint64_t>(unit, bytes - done);
        if (offset > data.size() || data.size() - offset < take)
            return Error(fmt::format(kBeyondInput, what, s));
        std::memcpy(out.data() + done, data.data() + offset, static_cast<std::size_t>(take));
        done += take;
    }
    return out;
}

}  // namespace plenwick::cfb
