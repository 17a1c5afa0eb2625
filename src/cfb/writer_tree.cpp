/*
 * Gives every storage's children a balanced binary search tree in name order and records its left,
 * right, child and colour links. build_tree_links sorts each storage's children with
 * compare_names, then link_balanced picks the median of each range as the subtree root and hangs
 * the top root on the storage's child link. Only the deepest level can be red, and only when that
 * level is not full.
 */
#include "cfb/writer_tree.hpp"

#include <algorithm>
#include <bit>

#include "cfb/name_order.hpp"

namespace plenwick::cfb {

namespace {

struct Span {
    std::size_t lo, hi;  // [lo, hi) of the sorted children
    std::uint32_t depth;
    // Points into the links vector, which is not resized while spans are pending, so the pointer
    // stays valid.
    std::uint32_t* link;  // where the subtree's root goes
};

// Links sorted[lo, hi) as a median-split tree, iteratively.
void link_balanced(const std::vector<std::uint32_t>& sorted, std::vector<TreeLinks>& links,
                   std::uint32_t* root_link) {
    const std::size_t n = sorted.size();
    if (n == 0) return;
    // The deepest level of a median-split tree of n nodes: n = 5 gives bit_width 3, so depth 2.
    const auto deepest = static_cast<std::uint32_t>(std::bit_width(n) - 1);
    // n + 1 a power of two means every level is full (n = 7), and then every node stays black.
    const bool full = std::has_single_bit(n + 1);
    std::vector<Span> todo{{0, n, 0, root_link}};
    while (!todo.empty()) {
        Span s = todo.back();
        todo.pop_back();
        if (s.lo >= s.hi) continue;
        // [0, 5) picks 2; its halves [0, 2) and [3, 5) pick 1 and 4, and the depth-2 nodes 0 and 3
        // are coloured red.
        const std::size_t mid = s.lo + (s.hi - s.lo) / 2;
        const std::uint32_t id = sorted[mid];
        *s.link = id;
        links[id].red = !full && s.depth == deepest;
        todo.push_back({s.lo, mid, s.depth + 1, &links[id].left});
        todo.push_back({mid + 1, s.hi, s.depth + 1, &links[id].right});
    }
}

}  // namespace

std::vector<std::uint32_t> sorted_children(const std::vector<WriterNode>& nodes, std::uint32_t storage) {
    // Copied, so the storage's creation order is left unchanged.
    std::vector<std::uint32_t> sorted = nodes[storage].children;
    std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        return compare_names(nodes[a].units, nodes[b].units) < 0;
    });
    return sorted;
}

std::vector<TreeLinks> build_tree_links(const std::vector<WriterNode>& nodes) {
    std::vector<TreeLinks> links(nodes.size());
    for (std::uint32_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].storage) link_balanced(sorted_children(nodes, i), links, &links[i].child);
    return links;
}

}  // namespace plenwick::cfb
