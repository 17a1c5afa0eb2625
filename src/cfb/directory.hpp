// The directory: its stored entries and the tree they form, flattened once
// into walk order so that walks and path look-ups need no recursion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash_slots.hpp"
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

// One reachable entry in walk order, with every field a walk or a read
// needs, decoded once: walks and reads then go through the nodes in order
// instead of back to the stored entries, which lie in the file's order.
// The name is held by the directory (Directory::name).
struct DirNode {
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    std::uint32_t id = 0;
    std::uint32_t parent = kNone;        // index in walk order
    std::uint32_t first_child = kNone;   // index in walk order
    std::uint32_t next_sibling = kNone;  // index in walk order
    std::uint32_t depth = 0;
    std::uint8_t type = 0;               // as stored
    std::uint32_t start = 0;             // first sector or mini sector
    std::uint64_t size = 0;              // declared size (Directory::size_of)
    GuidBytes clsid{};
    std::uint32_t state_bits = 0;
    std::uint64_t creation_time = 0;
    std::uint64_t modification_time = 0;
    std::uint32_t name_at = 0;    // UTF-8, in the directory's name text
    std::uint32_t name_bytes = 0;
};

class Directory {
public:
    // The directory's sectors are `sectors` (each wholly inside the input).
    Directory(const Geometry& geo, std::vector<std::uint32_t> sectors, std::uint16_t major)
        : geo_(geo), sectors_(std::move(sectors)), major_(major),
          count_(static_cast<std::uint64_t>(sectors_.size()) * (geo.size() / format::kDirEntryBytes)) {}

    std::uint64_t count() const { return count_; }
    DirRecord record(std::uint32_t id) const;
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
    std::string_view name(const DirNode& node) const { return {names_.data() + node.name_at, node.name_bytes}; }
    // The node of stored entry `id`, or null when the walk does not reach it.
    const DirNode* node_of(std::uint32_t id) const {
        return id < node_of_id_.size() && node_of_id_[id] < nodes_.size() ? &nodes_[node_of_id_[id]] : nullptr;
    }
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
    std::uint64_t index_probes() const { return children_.probes(); }

private:
    const std::uint8_t* raw(std::uint32_t id) const;
    DirRecord fields(const std::uint8_t* p) const;
    static std::size_t name_units(const std::uint8_t* p, const DirRecord& r);
    struct Stored;
    std::vector<Stored> decode_entries();
    void index_children();

    Geometry geo_;
    std::vector<std::uint32_t> sectors_;
    std::uint16_t major_;
    std::uint64_t count_;
    std::vector<DirNode> nodes_;
    std::vector<std::uint32_t> node_of_id_;  // walk index by entry id; kNone when unreached
    std::string names_;  // every entry's name in UTF-8, one after another

    // The child index: (parent walk index, name) to walk index.
    HashSlots children_;
};

}  // namespace plenwick::cfb
