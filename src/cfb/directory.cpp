#include "cfb/directory.hpp"

#include <algorithm>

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

// Every field of a stored entry but its name.
DirRecord Directory::fields(const std::uint8_t* p) const {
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

// The name's UTF-16 units: up to the first NUL within the declared length.
std::size_t Directory::name_units(const std::uint8_t* p, const DirRecord& r) {
    const std::size_t declared = std::min<std::size_t>(r.name_bytes, 64) / 2;
    std::size_t units = 0;
    while (units < declared && load_u16le(p + e::kName + 2 * units) != 0) ++units;
    return units;
}

DirRecord Directory::record(std::uint32_t id) const {
    const std::uint8_t* p = raw(id);
    DirRecord r = fields(p);
    const std::size_t units = name_units(p, r);
    r.name.resize(units);
    for (std::size_t i = 0; i < units; ++i) r.name[i] = load_u16le(p + e::kName + 2 * i);
    return r;
}

// What the tree walk needs of one stored entry: its links, and its node
// ready to be placed in walk order.
struct Directory::Stored {
    std::uint32_t left;
    std::uint32_t right;
    std::uint32_t child;
    bool name_ok;  // false when the name is not UTF-16
    DirNode node;  // every field but the walk order's links
};

// Every stored entry, decoded in one pass in file order, names into names_.
// The walk then jumps between these compact records, not between the stored
// entries: a tree's order is the writer's choice and can scatter its reads
// over the whole directory.
std::vector<Directory::Stored> Directory::decode_entries() {
    std::vector<Stored> out(static_cast<std::size_t>(count_));
    names_.clear();
    for (std::uint32_t id = 0; id < count_; ++id) {
        const std::uint8_t* p = raw(id);
        const DirRecord r = fields(p);
        Stored& s = out[id];
        s.left = r.left;
        s.right = r.right;
        s.child = r.child;
        DirNode& node = s.node;
        node.id = id;
        node.type = r.type;
        node.start = r.start;
        node.size = size_of(r);
        node.clsid = r.clsid;
        node.state_bits = r.state_bits;
        node.creation_time = r.creation_time;
        node.modification_time = r.modification_time;
        node.name_at = static_cast<std::uint32_t>(names_.size());
        s.name_ok = append_utf16le_bytes_as_utf8(names_, p + e::kName, name_units(p, r));
        node.name_bytes = static_cast<std::uint32_t>(names_.size()) - node.name_at;
    }
    return out;
}

Status Directory::build(OpenMode mode) {
    if (count_ == 0) return Error(kEmptyDirectory);
    const std::uint8_t root_type = raw(0)[e::kType];
    if (root_type != format::kTypeRoot) return Error(fmt::format(kNoRoot, root_type));
    const std::vector<Stored> stored = decode_entries();
    nodes_.clear();
    nodes_.reserve(static_cast<std::size_t>(count_));
    nodes_.push_back(stored[0].node);
    // An entry is marked when a link reaches it and given its walk index
    // when visited; a second link to it fails either way.
    constexpr std::uint32_t kReached = DirNode::kNone - 1;
    node_of_id_.assign(static_cast<std::size_t>(count_), DirNode::kNone);
    std::vector<std::uint32_t> last_child{DirNode::kNone};
    node_of_id_[0] = 0;
    std::vector<Pending> stack{{stored[0].child, 0, false}};
    while (!stack.empty()) {
        Pending op = stack.back();
        stack.pop_back();
        if (!op.visit) {
            if (op.id == format::kNoStream) continue;
            if (op.id >= count_) return Error(fmt::format(kLinkBeyond, op.id, count_));
            if (node_of_id_[op.id] != DirNode::kNone) return Error(fmt::format(kLinkedTwice, op.id));
            node_of_id_[op.id] = kReached;
            stack.push_back({stored[op.id].right, op.parent, false});
            stack.push_back({op.id, op.parent, true});
            stack.push_back({stored[op.id].left, op.parent, false});
            continue;
        }
        const Stored& r = stored[op.id];
        if (r.node.type != format::kTypeStorage && r.node.type != format::kTypeStream)
            return Error(fmt::format(kBadType, op.id, r.node.type));
        if (!r.name_ok) return Error(fmt::format(kBadName, op.id));
        const auto index = static_cast<std::uint32_t>(nodes_.size());
        DirNode node = r.node;
        node.parent = op.parent;
        node.depth = nodes_[op.parent].depth + 1;
        nodes_.push_back(node);
        node_of_id_[op.id] = index;
        last_child.push_back(DirNode::kNone);
        std::uint32_t& last = last_child[op.parent];
        (last == DirNode::kNone ? nodes_[op.parent].first_child : nodes_[last].next_sibling) = index;
        last = index;
        if (r.node.type == format::kTypeStorage) {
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
    return node.type == format::kTypeStorage ? EntryType::storage : EntryType::stream;
}

Entry Directory::entry_of(const DirNode& node, std::string path) const {
    Entry out;
    out.path = std::move(path);
    fill_entry(node, out);
    return out;
}

void Directory::fill_entry(const DirNode& node, Entry& out) const {
    out.type = type_of(node);
    out.size = out.type == EntryType::storage ? 0 : node.size;
    out.clsid = node.clsid;
    out.state_bits = node.state_bits;
    out.creation_time = node.creation_time;
    out.modification_time = node.modification_time;
    out.id = node.id;
}

namespace {

std::uint64_t child_hash(std::uint32_t parent, std::string_view name) {
    // The parent mixed in by a multiplicative step, so that equal names in
    // different storages land apart.
    return text_hash(name) ^ ((parent + 1) * 0x9E3779B97F4A7C15ull);
}

}  // namespace

void Directory::index_children() {
    children_.reset(nodes_.size());
    // Walk order: a name a storage lists twice keeps its first entry.
    for (std::uint32_t i = 1; i < nodes_.size(); ++i) {
        const DirNode& node = nodes_[i];
        const std::string_view own = name(node);
        children_.insert(child_hash(node.parent, own), i, [&](std::uint32_t at) {
            return nodes_[at].parent == node.parent && name(nodes_[at]) == own;
        });
    }
}

std::uint32_t Directory::find_child(std::uint32_t parent, std::string_view name) const {
    return children_.find(child_hash(parent, name),
                          [&](std::uint32_t at) { return nodes_[at].parent == parent && this->name(nodes_[at]) == name; });
}

}  // namespace plenwick::cfb
