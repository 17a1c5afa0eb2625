#include "cfb/directory.hpp"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "base/text.hpp"

namespace plenwick::cfb {

namespace {

namespace e = format::entry;

constexpr const char* kEmptyDirectory = "directory holds no entries";
constexpr const char* kNoRoot = "directory entry 0 is not the root storage (type {})";
constexpr const char* kLinkBeyond = "directory link to entry {} beyond the directory's {} entries";
constexpr const char* kLinkedTwice = "directory entry {} is linked twice";
constexpr const char* kBadType = "directory entry {} has type {}";
constexpr const char* kBadName = "directory entry {} has an invalid UTF-16 name";
constexpr const char* kStreamChildren = "stream entry {} has children";

struct Pending {
    std::uint32_t id;
    std::uint32_t parent;  // walk index of the storage whose tree holds `id`
    bool visit;            // false: the subtree at `id`; true: `id` itself
};

}  // namespace

const std::uint8_t* Directory::raw(std::uint32_t id) const {
    const std::uint32_t per_sector = geo_.size() / format::kDirEntryBytes;
    return geo_.whole_sector(sectors_[id / per_sector]) + (id % per_sector) * format::kDirEntryBytes;
}

DirRecord Directory::record(std::uint32_t id) const {
    DirRecord r = record_without_name(id);
    const std::uint8_t* p = raw(id);
    const std::size_t units = std::min<std::size_t>(r.name_bytes, 64) / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char16_t u = load_u16le(p + e::kName + 2 * i);
        if (u == 0) break;
        r.name.push_back(u);
    }
    return r;
}

DirRecord Directory::record_without_name(std::uint32_t id) const {
    const std::uint8_t* p = raw(id);
    DirRecord r;
    r.name_bytes = load_u16le(p + e::kNameLength);
    r.type = p[e::kType];
    r.color = p[e::kColor];
    r.left = load_u32le(p + e::kLeft);
    r.right = load_u32le(p + e::kRight);
    r.child = load_u32le(p + e::kChild);
    std::copy(p + e::kClsid, p + e::kClsid + 16, r.clsid.begin());
    r.state_bits = load_u32le(p + e::kStateBits);
    r.creation_time = load_u64le(p + e::kCreationTime);
    r.modification_time = load_u64le(p + e::kModificationTime);
    r.start = load_u32le(p + e::kStart);
    r.stored_size = load_u64le(p + e::kSize);
    return r;
}

Status Directory::build(OpenMode mode) {
    if (count_ == 0) return Error(kEmptyDirectory);
    DirRecord root = record(0);
    if (root.type != format::kTypeRoot) return Error(fmt::format(kNoRoot, root.type));
    nodes_.clear();
    nodes_.push_back(DirNode{});
    std::vector<std::uint8_t> linked(static_cast<std::size_t>(count_), 0);
    std::vector<std::uint32_t> last_child{DirNode::kNone};
    linked[0] = 1;
    std::vector<Pending> stack{{root.child, 0, false}};
    while (!stack.empty()) {
        Pending op = stack.back();
        stack.pop_back();
        if (!op.visit) {
            if (op.id == format::kNoStream) continue;
            if (op.id >= count_) return Error(fmt::format(kLinkBeyond, op.id, count_));
            if (linked[op.id]) return Error(fmt::format(kLinkedTwice, op.id));
            linked[op.id] = 1;
            const std::uint8_t* p = raw(op.id);
            stack.push_back({load_u32le(p + e::kRight), op.parent, false});
            stack.push_back({op.id, op.parent, true});
            stack.push_back({load_u32le(p + e::kLeft), op.parent, false});
            continue;
        }
        DirRecord r = record(op.id);
        if (r.type != format::kTypeStorage && r.type != format::kTypeStream)
            return Error(fmt::format(kBadType, op.id, r.type));
        auto name = utf16_to_utf8(r.name);
        if (!name) return Error(fmt::format(kBadName, op.id));
        const auto index = static_cast<std::uint32_t>(nodes_.size());
        DirNode node;
        node.id = op.id;
        node.parent = op.parent;
        node.depth = nodes_[op.parent].depth + 1;
        node.name = std::move(*name);
        nodes_.push_back(std::move(node));
        last_child.push_back(DirNode::kNone);
        std::uint32_t& last = last_child[op.parent];
        (last == DirNode::kNone ? nodes_[op.parent].first_child : nodes_[last].next_sibling) = index;
        last = index;
        if (r.type == format::kTypeStorage) {
            stack.push_back({r.child, index, false});
        } else if (mode == OpenMode::strict && r.child != format::kNoStream) {
            return Error(fmt::format(kStreamChildren, op.id));
        }
    }
    index_children();
    return Ok{};
}

EntryType Directory::type_of(const DirNode& node) const {
    if (node.id == 0) return EntryType::root;
    return raw(node.id)[e::kType] == format::kTypeStorage ? EntryType::storage : EntryType::stream;
}

Entry Directory::entry_of(const DirNode& node, std::string path) const {
    Entry out;
    out.path = std::move(path);
    fill_entry(node, out);
    return out;
}

void Directory::fill_entry(const DirNode& node, Entry& out) const {
    DirRecord r = record_without_name(node.id);
    out.type = type_of(node);
    out.size = out.type == EntryType::storage ? 0 : size_of(r);
    out.clsid = r.clsid;
    out.state_bits = r.state_bits;
    out.creation_time = r.creation_time;
    out.modification_time = r.modification_time;
    out.id = node.id;
}

namespace {

std::uint64_t child_hash(std::uint32_t parent, std::string_view name) {
    // The parent mixed in by a multiplicative step, so that equal names in
    // different storages land apart.
    return std::hash<std::string_view>{}(name) ^ ((parent + 1) * 0x9E3779B97F4A7C15ull);
}

}  // namespace

std::size_t Directory::probe(std::uint64_t hash, std::uint32_t parent, std::string_view name) const {
    const std::size_t mask = child_slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        ++probes_;
        const ChildSlot& slot = child_slots_[at];
        if (slot.node == DirNode::kNone) return at;
        if (slot.hash == hash && nodes_[slot.node].parent == parent && nodes_[slot.node].name == name) return at;
    }
}

void Directory::index_children() {
    std::size_t slots = 16;
    while (slots < 2 * nodes_.size()) slots *= 2;
    child_slots_.assign(slots, ChildSlot{});
    // Walk order: a name a storage lists twice keeps its first entry.
    for (std::uint32_t i = 1; i < nodes_.size(); ++i) {
        const std::uint64_t hash = child_hash(nodes_[i].parent, nodes_[i].name);
        ChildSlot& slot = child_slots_[probe(hash, nodes_[i].parent, nodes_[i].name)];
        if (slot.node == DirNode::kNone) slot = ChildSlot{hash, i};
    }
}

std::uint32_t Directory::find_child(std::uint32_t parent, std::string_view name) const {
    if (child_slots_.empty()) return DirNode::kNone;
    return child_slots_[probe(child_hash(parent, name), parent, name)].node;
}

}  // namespace plenwick::cfb
