// The directory: its stored entries and the tree they form, flattened once
// into walk order so that walks and path look-ups need no recursion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cfb/compound_file.hpp"
#include "cfb/header.hpp"

namespace plenwick::cfb {

// One stored directory entry, decoded.
struct DirRecord {
    std::u16string name;  // up to the first NUL within the declared length
    std::uint16_t name_bytes = 0;
    std::uint8_t type = 0;
    std::uint8_t color = 0;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t child = 0;
    GuidBytes clsid{};
    std::uint32_t state_bits = 0;
    std::uint64_t creation_time = 0;
    std::uint64_t modification_time = 0;
    std::uint32_t start = 0;
    std::uint64_t stored_size = 0;
};

// One reachable entry in walk order.
struct DirNode {
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    std::uint32_t id = 0;
    std::uint32_t parent = kNone;        // index in walk order
    std::uint32_t first_child = kNone;   // index in walk order
    std::uint32_t next_sibling = kNone;  // index in walk order
    std::uint32_t depth = 0;
    std::string name;  // UTF-8
};

class Directory {
public:
    // The directory's sectors are `sectors` (each wholly inside the input).
    Directory(const Geometry& geo, std::vector<std::uint32_t> sectors, std::uint16_t major)
        : geo_(geo), sectors_(std::move(sectors)), major_(major),
          count_(static_cast<std::uint64_t>(sectors_.size()) * (geo.size() / format::kDirEntryBytes)) {}

    std::uint64_t count() const { return count_; }
    DirRecord record(std::uint32_t id) const;
    // Every field but the name, which walks and entry look-ups already hold.
    DirRecord record_without_name(std::uint32_t id) const;
    // The declared size: a version 3 file keeps only the low 32 bits, which
    // older writers left the high half of uninitialised.
    std::uint64_t size_of(const DirRecord& r) const {
        return major_ == 3 ? (r.stored_size & 0xFFFFFFFFu) : r.stored_size;
    }

    // Flattens the tree from entry 0 into walk order. Each entry may be
    // reached once; a link beyond the directory, a second visit (a cycle or a
    // shared subtree) or an entry of a type that cannot stand there fails.
    Status build(OpenMode mode);

    const std::vector<DirNode>& nodes() const { return nodes_; }
    const std::vector<std::uint32_t>& sectors() const { return sectors_; }
    std::uint16_t major() const { return major_; }
    EntryType type_of(const DirNode& node) const;
    Entry entry_of(const DirNode& node, std::string path) const;
    // Every field of `out` but its path.
    void fill_entry(const DirNode& node, Entry& out) const;
    // The walk index of `name` among the children of walk index `parent`
    // (the first in walk order when a storage lists a name twice). One probe
    // of an index built once by build(), rarely a few: a path costs O(depth),
    // never a scan of the siblings.
    std::uint32_t find_child(std::uint32_t parent, std::string_view name) const;
    // Index slots examined so far, building the index and looking up; lets
    // tests hold both to a constant per entry.
    std::uint64_t index_probes() const { return probes_; }

private:
    const std::uint8_t* raw(std::uint32_t id) const;
    void index_children();

    Geometry geo_;
    std::vector<std::uint32_t> sectors_;
    std::uint16_t major_;
    std::uint64_t count_;
    std::vector<DirNode> nodes_;

    // The child index: open addressing in one table of at least twice as
    // many slots as entries, each slot holding an entry's walk index and the
    // hash of its (parent, name). Building it allocates once, and a probe
    // reads a name only when the hashes match, so its cost per entry stays
    // flat however many entries a file holds.
    struct ChildSlot {
        std::uint64_t hash = 0;
        std::uint32_t node = DirNode::kNone;
    };
    // The slot holding (parent, name), or the empty slot where it would go.
    std::size_t probe(std::uint64_t hash, std::uint32_t parent, std::string_view name) const;

    std::vector<ChildSlot> child_slots_;
    mutable std::uint64_t probes_ = 0;
};

}  // namespace plenwick::cfb
