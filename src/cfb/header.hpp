// The compound-file header and the sector geometry it implies.
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "cfb/compound_file.hpp"
#include "cfb/format.hpp"

namespace plenwick::cfb {

struct Header {
    std::uint16_t major = 0;
    std::uint32_t sector_shift = 0;
    std::uint32_t dir_sector_count = 0;
    std::uint32_t fat_sector_count = 0;
    std::uint32_t dir_start = 0;
    std::uint32_t minifat_start = 0;
    std::uint32_t minifat_count = 0;
    std::uint32_t difat_start = 0;
    std::uint32_t difat_count = 0;
    std::array<std::uint32_t, format::kHeaderDifatEntries> difat{};
};

// Where the sectors of one input lie. Sector n starts at (n + 1) * size; the
// last sector may be cut short by the end of the input.
class Geometry {
public:
    Geometry(ByteView data, std::uint32_t shift)
        : data_(data), shift_(shift), size_(1u << shift),
          whole_((data.size() >> shift) - 1), present_(((data.size() + size_ - 1) >> shift) - 1) {}

    ByteView data() const { return data_; }
    std::uint32_t shift() const { return shift_; }
    std::uint32_t size() const { return size_; }
    std::uint64_t whole() const { return whole_; }      // sectors present in full
    std::uint64_t present() const { return present_; }  // whole ones and a cut-short last one
    std::uint64_t offset(std::uint32_t sector) const {
        return (static_cast<std::uint64_t>(sector) + 1) << shift_;
    }
    // The bytes of a sector that lies wholly inside the input.
    const std::uint8_t* whole_sector(std::uint32_t sector) const { return data_.data() + offset(sector); }

private:
    ByteView data_;
    std::uint32_t shift_;
    std::uint32_t size_;
    std::uint64_t whole_;
    std::uint64_t present_;
};

// Reads and checks the header; strict mode also refuses the deviations that
// permissive mode tolerates (minor version, header CLSID, reserved fields,
// a version 3 directory sector count, a cut-short last sector).
Result<Header> parse_header(ByteView data, OpenMode mode);

}  // namespace plenwick::cfb
