// The segment registry, /RSeStorage/RSeSegInfo: one entry per segment (name,
// stored id, type name, segment major, items and nodes) and two
// document-wide GUID lists. Offsets count bytes of the stream as stored.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/guid.hpp"

namespace plenwick::rse {

inline constexpr std::uint64_t kMaxRegistryEntries = 65536;
inline constexpr std::uint64_t kMaxRegistryCount = 1000000;  // items, item counts, classes, contexts

struct RegistryItem {
    GuidBytes guid_1{};
    GuidBytes guid_2{};
    std::uint32_t count = 0;
    std::uint64_t start_offset = 0;
    std::uint64_t end_offset = 0;
    std::uint32_t item_u32 = 0;
    std::uint64_t item_word = 0;
    std::uint8_t item_byte = 0;
};

struct RegistryNode {
    GuidBytes guid{};
    std::uint64_t start_offset = 0;
    std::uint64_t end_offset = 0;
    std::uint32_t node_word = 0;
    std::uint16_t node_short = 0;
};

// The 8-byte version group of an entry: u16, the segment major byte, an
// unaligned u32, one byte.
struct VersionGroup {
    std::uint16_t word0 = 0;
    std::uint8_t major = 0;
    std::uint32_t word3 = 0;
    std::uint8_t byte7 = 0;
};

struct RegistryEntry {
    std::string name;
    std::string type_name;
    std::vector<RegistryItem> items;  // empty unless kept
    std::vector<RegistryNode> nodes;  // empty unless kept
    GuidBytes segment_id{};
    std::uint64_t start_offset = 0;
    std::uint64_t end_offset = 0;
    GuidBytes second_id{};
    std::array<std::uint32_t, 6> registry_state{};
    std::array<std::uint32_t, 2> type_words{};
    VersionGroup version_group;
    std::uint32_t entry_word_1 = 0;
    std::uint32_t entry_word_2 = 0;
    std::uint8_t segment_major = 0;
};

struct SegmentRegistry {
    std::vector<RegistryEntry> entries;
    std::vector<GuidBytes> registry_classes;
    std::vector<GuidBytes> registry_contexts;
    std::uint64_t tail_offset = 0;
    std::uint32_t tail_word = 0;
};

// Parses the whole stream, charging entry, item, node, class and context
// counts to `work`. Items and nodes are always checked, but kept only with
// `keep_items`.
Result<SegmentRegistry> parse_segment_registry(ByteView stream, std::uint64_t& work, bool keep_items);

// The entries alone (items and nodes not kept).
Result<std::vector<RegistryEntry>> parse_segment_registry_entries(ByteView stream, std::uint64_t& work);

}  // namespace plenwick::rse
