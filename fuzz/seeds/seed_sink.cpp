/*
 * Writes each fuzz seed as its own file under root/target, named by 16 hex digits of a hash of its
 * bytes, and counts the files written per target up to a cap. bulk_frame lays out the bulk
 * target's input frame.
 */
#include "seeds/seed_sink.hpp"

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "support/testkit.hpp"

namespace plenwick::fuzz {

namespace {

// Larger inputs are cut to each target's -max_len anyway; past this they
// only slow the loading.
constexpr std::size_t kMaxSeedBytes = 512 * 1024;

// 64-bit FNV-1a: xor in each byte, then multiply. It only names seed files, so equal inputs land
// on the same path.
std::uint64_t fnv1a(ByteView bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace

SeedSink::SeedSink(std::filesystem::path root, std::size_t cap_per_target) : root_(std::move(root)), cap_(cap_per_target) {}

bool SeedSink::full(const std::string& target) const {
    auto it = counts_.find(target);
    return it != counts_.end() && it->second >= cap_;
}

bool SeedSink::add(const std::string& target, ByteView bytes) {
    if (full(target)) return false;
    // An oversized input is dropped but still reports true, so callers keep offering seeds; only a
    // full target returns false.
    if (bytes.size() > kMaxSeedBytes) return true;
    const auto dir = root_ / target;
    std::filesystem::create_directories(dir);
    const auto path = dir / fmt::format("{:016x}", fnv1a(bytes));
    // An input already on disk is neither rewritten nor counted.
    if (std::filesystem::exists(path)) return true;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++counts_[target];
    return true;
}

Bytes bulk_frame(std::uint8_t major, std::size_t types, const std::vector<std::uint32_t>& words, ByteView body) {
    testkit::ByteBuilder b;
    // The type count saturates at 255 to fit one byte and the word count at 0xFFFF to fit the u16.
    // With 70000 words, the length written is 65535 and only the first 65535 words follow.
    b.u8(major).u8(static_cast<std::uint8_t>(std::min<std::size_t>(types, 255)));
    const std::size_t n = std::min<std::size_t>(words.size(), 0xFFFF);
    b.u16(static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) b.u32(words[i]);
    b.raw(body);
    return b.take();
}

}  // namespace plenwick::fuzz
