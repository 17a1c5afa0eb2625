/*
 * Builds a compound file in memory. Every storage and stream is a WriterNode in one vector, with
 * node 0 as the root, and two maps resolve a parent and name to a node. create_storage and
 * create_stream add entries under an existing storage, and the setters change an entry found by
 * its path. walk reports the tree depth first, and finish passes the nodes to lay_out to get the
 * file bytes. An entry must be created before a setter can reach it.
 */
#include <map>
#include <utility>

#include <fmt/format.h>

#include "cfb/compound_file.hpp"
#include "cfb/format.hpp"
#include "cfb/name_order.hpp"
#include "cfb/writer_layout.hpp"
#include "cfb/writer_tree.hpp"

namespace plenwick::cfb {

namespace {

constexpr const char* kInvalidPath = "invalid path: {}";
constexpr const char* kNoSuchEntry = "no such entry: {}";
constexpr const char* kNoParent = "parent storage does not exist: {}";
constexpr const char* kBadName = "invalid entry name: {}";
constexpr const char* kExists = "entry already exists: {}";
constexpr const char* kTooLong = "stream too large for version 3: {}";

// The upper-cased units of a name: two names a storage cannot both hold
// (compare_names gives 0) have the same folded form.
std::u16string folded(std::u16string_view units) {
    std::u16string out(units);
    for (char16_t& u : out) u = upcase_unit(u);
    return out;
}

}  // namespace

// A node's index is its place in nodes. Nodes are only appended, so the indices held in children,
// parent and the maps stay valid.
struct Writer::State {
    Version version;
    std::vector<WriterNode> nodes;
    // Children by (parent, name) and by (parent, folded name), so that adding
    // and finding an entry never scans its siblings.
    std::map<std::pair<std::uint32_t, std::string>, std::uint32_t, std::less<>> named;
    std::map<std::pair<std::uint32_t, std::u16string>, std::uint32_t> folded_names;

    explicit State(Version v) : version(v) {
        WriterNode root;
        root.storage = true;
        nodes.push_back(std::move(root));
    }

    // The node at an absolute path, or kNoLink.
    Result<std::uint32_t> find(std::string_view path) const {
        // Paths must be absolute; "/" yields the root, 0.
        if (path.empty() || path.front() != '/') return Error(fmt::format(kInvalidPath, path));
        std::uint32_t at = 0;
        std::string_view rest = path.substr(1);
        while (!rest.empty()) {
            std::size_t cut = rest.find('/');
            std::string_view name = rest.substr(0, cut);
            rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
            // Lookup uses the exact UTF-8 name, so with "/Data" stored, "/DATA" is not found. An
            // empty component, as in "/a//b", never matches, because add refuses empty names.
            auto next = named.find(std::pair(at, std::string(name)));
            if (next == named.end()) return Error(fmt::format(kNoSuchEntry, path));
            at = next->second;
        }
        return at;
    }

    Status add(std::string_view path, bool storage, Bytes data) {
        const std::size_t cut = path.rfind('/');
        // Refuses a path with no '/' and a path ending in '/', such as "/a/", since either would
        // leave an empty name.
        if (cut == std::string_view::npos || cut + 1 == path.size())
            return Error(fmt::format(kInvalidPath, path));
        // A cut at 0 means the parent is the root, so "/x" looks up "/".
        auto parent = find(cut == 0 ? std::string_view("/") : path.substr(0, cut));
        if (!parent.ok() || !nodes[*parent].storage) return Error(fmt::format(kNoParent, path));
        auto units = storable_name(path.substr(cut + 1));
        if (!units) return Error(fmt::format(kBadName, path));
        auto fold = std::pair(*parent, folded(*units));
        // Clashes are checked on folded names, so adding "/Data" and then "/DATA" fails here.
        if (folded_names.contains(fold)) return Error(fmt::format(kExists, path));
        if (version == Version::v3 && data.size() > format::kMaxV3StreamBytes)
            return Error(fmt::format(kTooLong, path));
        WriterNode node;
        node.name = std::string(path.substr(cut + 1));
        node.units = std::move(*units);
        node.storage = storage;
        node.parent = *parent;
        node.data = std::move(data);
        // Taken before the push_back, this is the index the new node will have.
        const auto index = static_cast<std::uint32_t>(nodes.size());
        folded_names.emplace(std::move(fold), index);
        named.emplace(std::pair(*parent, node.name), index);
        // Children keep insertion order here; walk sorts them with sorted_children.
        nodes[*parent].children.push_back(index);
        nodes.push_back(std::move(node));
        return Ok{};
    }
};

Writer::Writer(Version version) : state_(std::make_unique<State>(version)) {}
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;
Writer::~Writer() = default;

Status Writer::create_storage(std::string_view path) { return state_->add(path, true, {}); }

Status Writer::create_stream(std::string_view path, Bytes bytes) {
    return state_->add(path, false, std::move(bytes));
}

Status Writer::set_clsid(std::string_view path, const GuidBytes& clsid) {
    PW_ASSIGN_OR_RETURN(std::uint32_t at, state_->find(path));
    state_->nodes[at].clsid = clsid;
    return Ok{};
}

Status Writer::set_state_bits(std::string_view path, std::uint32_t bits) {
    PW_ASSIGN_OR_RETURN(std::uint32_t at, state_->find(path));
    state_->nodes[at].state_bits = bits;
    return Ok{};
}

Status Writer::set_times(std::string_view path, std::uint64_t creation, std::uint64_t modification) {
    PW_ASSIGN_OR_RETURN(std::uint32_t at, state_->find(path));
    state_->nodes[at].creation_time = creation;
    state_->nodes[at].modification_time = modification;
    return Ok{};
}

Status Writer::walk(const std::function<Status(const Entry&)>& visit) const {
    const auto& nodes = state_->nodes;
    struct Pending {
        std::uint32_t id;
        std::string path;
    };
    // Uses an explicit stack. Children are pushed in reverse sorted order so the first sorted
    // child is visited next, which gives a pre-order walk. A visit that fails ends the walk with
    // its error.
    std::vector<Pending> stack{{0, "/"}};
    while (!stack.empty()) {
        Pending p = std::move(stack.back());
        stack.pop_back();
        const WriterNode& n = nodes[p.id];
        Entry e;
        e.type = p.id == 0 ? EntryType::root : n.storage ? EntryType::storage : EntryType::stream;
        e.size = n.storage ? 0 : n.data.size();
        e.clsid = n.clsid;
        e.state_bits = n.state_bits;
        e.creation_time = n.creation_time;
        e.modification_time = n.modification_time;
        e.id = p.id;
        e.path = p.path;
        PW_TRY(visit(e));
        if (!n.storage) continue;
        auto sorted = sorted_children(nodes, p.id);
        // Keeps the root's children from getting a "//" prefix.
        const std::string prefix = p.id == 0 ? "/" : p.path + "/";
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
            stack.push_back({*it, prefix + nodes[*it].name});
    }
    return Ok{};
}

// Callable only on an rvalue, as in std::move(writer).finish().
Result<Bytes> Writer::finish() && {
    return lay_out(state_->version, state_->nodes);
}

}  // namespace plenwick::cfb
