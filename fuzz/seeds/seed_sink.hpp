// Where the seed maker puts its inputs: one folder per fuzz target, one file
// per distinct input, named by a hash of its bytes so reruns overwrite
// rather than add.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

#include "base/bytes.hpp"

namespace plenwick::fuzz {

class SeedSink {
public:
    SeedSink(std::filesystem::path root, std::size_t cap_per_target);

    // False once the target holds `cap_per_target` seeds.
    bool add(const std::string& target, ByteView bytes);
    bool full(const std::string& target) const;
    const std::map<std::string, std::size_t>& counts() const { return counts_; }

private:
    std::filesystem::path root_;
    std::size_t cap_;
    std::map<std::string, std::size_t> counts_;
};

// The bulk target's frame: major, type-table length, record words, body.
Bytes bulk_frame(std::uint8_t major, std::size_t types, const std::vector<std::uint32_t>& words, ByteView body);

}  // namespace plenwick::fuzz
