// The entries a Writer collects, and the red-black trees that order each
// storage's children in the written directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/guid.hpp"

namespace plenwick::cfb {

struct WriterNode {
    std::string name;       // UTF-8
    std::u16string units;   // as stored
    bool storage = false;
    std::uint32_t parent = 0;
    std::vector<std::uint32_t> children;  // in creation order
    GuidBytes clsid{};
    std::uint32_t state_bits = 0;
    std::uint64_t creation_time = 0;
    std::uint64_t modification_time = 0;
    Bytes data;
};

inline constexpr std::uint32_t kNoLink = 0xFFFFFFFF;

struct TreeLinks {
    std::uint32_t left = kNoLink;
    std::uint32_t right = kNoLink;
    std::uint32_t child = kNoLink;
    bool red = false;
};

// `children` sorted into name order.
std::vector<std::uint32_t> sorted_children(const std::vector<WriterNode>& nodes, std::uint32_t storage);

// Sibling, child and colour links for every node: each storage's children
// form a balanced search tree in name order whose deepest level is red when
// it is not full, so every path holds the same number of black entries and
// no red entry has a red child.
std::vector<TreeLinks> build_tree_links(const std::vector<WriterNode>& nodes);

}  // namespace plenwick::cfb
