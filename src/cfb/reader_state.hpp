// What an opened compound file holds: the input, its header, the allocation
// tables, the directory in walk order and the mini stream's sectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cfb/allocation.hpp"
#include "cfb/compound_file.hpp"
#include "cfb/directory.hpp"
#include "cfb/header.hpp"

namespace plenwick::cfb {

struct ReaderState {
    ReaderState(const Geometry& g, Header h, Fat f, Directory d)
        : geo(g), header(h), fat(std::move(f)), dir(std::move(d)) {}

    Geometry geo;
    Header header;
    Fat fat;
    Directory dir;
    std::vector<std::uint32_t> minifat_sectors;
    std::vector<std::uint32_t> minifat;     // next mini sector, per mini sector
    std::vector<std::uint32_t> mini_chain;  // the sectors of the mini stream
    std::uint64_t mini_size = 0;            // the mini stream's declared size
    GuidBytes root_clsid{};
};

// Units of 2^shift bytes that `bytes` bytes occupy; a declared size near
// 2^64 must not wrap to a short chain.
constexpr std::uint64_t sectors_for(std::uint64_t bytes, std::uint32_t shift) {
    return (bytes >> shift) + ((bytes & ((std::uint64_t{1} << shift) - 1)) != 0);
}

// How error texts name a stream: by its directory entry. Held in place, so
// that reading a stream allocates nothing for a text it rarely needs.
using StreamLabel = fmt::basic_memory_buffer<char, 32>;
StreamLabel stream_label(std::uint32_t id);
inline std::string_view label_text(const StreamLabel& label) { return {label.data(), label.size()}; }

// Reads the first `bytes` bytes of a stream whose sectors (or mini sectors) are
// `chain`; `what` names the stream in error texts.
Result<Bytes> copy_sectors(const ReaderState& st, std::string_view what,
                           const std::vector<std::uint32_t>& chain, std::uint64_t bytes, bool mini);

// The chain of the first `bytes` bytes of a stream starting at `start` whose
// declared size is `size`: from the FAT or, for a stream below the cutoff,
// from the mini FAT.
Result<std::vector<std::uint32_t>> stream_chain(const ReaderState& st, std::string_view what, std::uint32_t start,
                                                std::uint64_t size, std::uint64_t bytes, bool strict);

// Everything strict mode asks beyond what reading needs: every allocated entry
// linked once, names, colours, order, storages without sectors, and every
// sector and mini sector used by at most one chain whose length fits its size.
Status check_strict_layout(const ReaderState& st);

}  // namespace plenwick::cfb
