// Compound files for tests: valid ones written with the project's writer from
// a list of streams, and a patcher that damages one field at a time so reader
// tests can state what each damage gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/guid.hpp"
#include "cfb/compound_file.hpp"

namespace plenwick::testkit {

struct CfbLayout {
    // Streams in creation order; storages on their paths are created as needed.
    std::vector<std::pair<std::string, Bytes>> streams;
    // Storages created first (also empty ones), in this order.
    std::vector<std::string> storages;
    std::optional<GuidBytes> root_clsid;
    std::vector<std::pair<std::string, GuidBytes>> storage_clsids;
    cfb::Version version = cfb::Version::v3;
};

Result<Bytes> build_cfb(const CfbLayout& layout);
// build_cfb for fixtures that cannot fail; throws std::runtime_error otherwise.
Bytes pack_cfb(const CfbLayout& layout);

// `n` bytes of a repeating pattern that differs per `seed`, so that a stream
// read from the wrong sector shows.
Bytes pattern_bytes(std::size_t n, std::uint8_t seed);

// Field-level access to a file that the project's writer laid out (FAT in the
// header's DIFAT), independent of the reader under test.
class CfbPatch {
public:
    explicit CfbPatch(Bytes file);

    Bytes& bytes() { return file_; }
    const Bytes& bytes() const { return file_; }
    std::uint32_t sector_size() const { return sector_size_; }
    std::size_t sector_offset(std::uint32_t sector) const { return (std::size_t{sector} + 1) * sector_size_; }

    std::uint32_t header_u32(std::size_t offset) const;
    void set_header_u16(std::size_t offset, std::uint16_t value);
    void set_header_u32(std::size_t offset, std::uint32_t value);

    std::uint32_t fat(std::uint32_t sector) const;
    void set_fat(std::uint32_t sector, std::uint32_t next);
    std::uint32_t minifat(std::uint32_t mini_sector) const;
    void set_minifat(std::uint32_t mini_sector, std::uint32_t next);

    // The directory entry at an absolute path (names compared exactly).
    std::uint32_t entry_id(std::string_view path) const;
    std::size_t entry_offset(std::uint32_t id) const;
    std::uint32_t entry_u32(std::uint32_t id, std::size_t field) const;
    void set_entry_u8(std::uint32_t id, std::size_t field, std::uint8_t value);
    void set_entry_u16(std::uint32_t id, std::size_t field, std::uint16_t value);
    void set_entry_u32(std::uint32_t id, std::size_t field, std::uint32_t value);
    void set_entry_u64(std::uint32_t id, std::size_t field, std::uint64_t value);

private:
    std::size_t fat_entry_offset(std::uint32_t sector) const;
    std::vector<std::uint32_t> chain(std::uint32_t start) const;
    std::uint32_t find_in_tree(std::uint32_t tree, std::u16string_view name) const;

    Bytes file_;
    std::uint32_t sector_size_;
};

}  // namespace plenwick::testkit
