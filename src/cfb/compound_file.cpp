/*
 * Opens a compound file by running the header, FAT, directory chain, directory tree and mini
 * stream steps in that order, each using what the earlier ones produced, and keeps the result in
 * one ReaderState behind a pointer. Path look-ups go one name at a time through the directory's
 * child index. Walks rebuild each path from the flattened walk order. Stream reads go from an
 * entry's id to its node, then to a sector chain and a copy.
 */
#include "cfb/compound_file.hpp"

#include <fmt/format.h>

#include "cfb/reader_state.hpp"

namespace plenwick::cfb {

namespace {

constexpr const char* kNoSuchEntry = "no such entry";
constexpr const char* kInvalidPath = "invalid path";
constexpr const char* kNotAStream = "not a stream";

Result<std::vector<std::uint32_t>> whole_chain(const ReaderState& st, std::string_view what,
                                               std::uint32_t start, std::uint64_t count, bool strict) {
    return follow_chain(st.fat.next, {what, start, count, st.geo.whole(), strict});
}

// The mini FAT and the sectors of the mini stream, which the root entry holds.
Status load_mini_stream(ReaderState& st, bool strict) {
    DirRecord root = st.dir.record(0);
    st.root_clsid = root.clsid;
    // Entry 0 is the root, as Directory::build has already required. Its declared size, cut to 32
    // bits in version 3 files, is the mini stream's length.
    st.mini_size = st.dir.size_of(root);
    if (st.mini_size > 0) {
        const std::uint64_t count = sectors_for(st.mini_size, st.geo.shift());
        PW_ASSIGN_OR_RETURN(st.mini_chain,
                            follow_chain(st.fat.next, {"mini stream", root.start, count, st.geo.present(), strict}));
    }
    // The mini stream chain is loaded even when the header declares no mini FAT sectors; only the
    // mini FAT is then left empty.
    if (st.header.minifat_count == 0) return Ok{};
    PW_ASSIGN_OR_RETURN(st.minifat_sectors,
                        whole_chain(st, "mini FAT", st.header.minifat_start, st.header.minifat_count, strict));
    // Every word of a mini FAT sector is an entry; there is no link word as in a DIFAT sector.
    const std::uint32_t per_sector = st.geo.size() / 4;
    st.minifat.reserve(st.minifat_sectors.size() * per_sector);
    for (std::uint32_t s : st.minifat_sectors) {
        const std::uint8_t* p = st.geo.whole_sector(s);
        for (std::uint32_t i = 0; i < per_sector; ++i) st.minifat.push_back(load_u32le(p + 4 * i));
    }
    return Ok{};
}

Result<std::vector<std::uint32_t>> directory_chain(const Geometry& geo, const Header& hd,
                                                   const Fat& fat, bool strict) {
    std::optional<std::uint64_t> count;
    // Only a strict open of a version 4 file takes the directory's sector count from the header.
    // Otherwise the chain runs to its end marker, or in permissive mode also to a free marker.
    if (strict && hd.major == 4) count = hd.dir_sector_count;
    return follow_chain(fat.next, {"directory", hd.dir_start, count, geo.whole(), strict});
}

}  // namespace

struct CompoundFile::State : ReaderState {
    using ReaderState::ReaderState;
};

CompoundFile::CompoundFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
CompoundFile::CompoundFile(CompoundFile&&) noexcept = default;
CompoundFile& CompoundFile::operator=(CompoundFile&&) noexcept = default;
CompoundFile::~CompoundFile() = default;

Result<CompoundFile> CompoundFile::open(ByteView data, OpenMode mode) {
    const bool strict = mode == OpenMode::strict;
    PW_ASSIGN_OR_RETURN(Header header, parse_header(data, mode));
    Geometry geo(data, header.sector_shift);
    PW_ASSIGN_OR_RETURN(Fat fat, load_fat(geo, header, mode));
    PW_ASSIGN_OR_RETURN(auto dir_sectors, directory_chain(geo, header, fat, strict));
    Directory dir(geo, std::move(dir_sectors), header.major);
    PW_TRY(dir.build(mode));
    auto state = std::make_unique<State>(geo, header, std::move(fat), std::move(dir));
    PW_TRY(load_mini_stream(*state, strict));
    if (strict) PW_TRY(check_strict_layout(*state));
    return CompoundFile(std::move(state));
}

const GuidBytes& CompoundFile::root_clsid() const { return state_->root_clsid; }
std::uint16_t CompoundFile::major_version() const { return state_->header.major; }
std::uint64_t CompoundFile::index_probes() const { return state_->dir.index_probes(); }

Status CompoundFile::walk(const std::function<Status(const Entry&)>& visit) const {
    const auto& nodes = state_->dir.nodes();
    // One entry whose path grows and shrinks with the walk: an entry costs its
    // own name, not the length of its path, so a deep tree walks in linear time.
    std::vector<std::size_t> prefix;  // path length of the storage at each depth
    // One Entry is reused for every node, so the visitor must copy what it keeps: the next node
    // overwrites it.
    Entry current;
    for (const DirNode& node : nodes) {
        if (node.depth == 0) {
            current.path = "/";
            prefix.assign(1, 0);
        } else {
            // Walk order is pre-order, so a node's parent is the last node seen one level up, and
            // its path length is prefix[depth-1]. For example, "/A" sets prefix[1] = 2, and "/A/b"
            // cuts to 2 and sets prefix[2] = 4. Then "/C" cuts to prefix[0] = 0, which is 0 so
            // that the root's "/" is not doubled.
            current.path.resize(prefix[node.depth - 1]);
            current.path += '/';
            current.path += state_->dir.name(node);
            if (prefix.size() <= node.depth) prefix.resize(node.depth + 1);
            prefix[node.depth] = current.path.size();
        }
        state_->dir.fill_entry(node, current);
        PW_TRY(visit(current));
    }
    return Ok{};
}

Result<Entry> CompoundFile::entry(std::string_view path) const {
    if (path.empty() || path.front() != '/') return Error(kInvalidPath);
    std::uint32_t at = 0;
    std::string_view rest = path.substr(1);
    while (!rest.empty()) {
        std::size_t cut = rest.find('/');
        std::string_view name = rest.substr(0, cut);
        // An empty segment, as in "/A//b", is an invalid path, not a missing name.
        if (name.empty()) return Error(kInvalidPath);
        // A name below a stream cannot exist, so it is reported missing before the index is asked.
        if (state_->dir.type_of(state_->dir.nodes()[at]) == EntryType::stream) return Error(kNoSuchEntry);
        at = state_->dir.find_child(at, name);
        if (at == DirNode::kNone) return Error(kNoSuchEntry);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        // A trailing separator, as in "/A/", leaves nothing after the cut and is invalid. "/"
        // alone skips the loop and names the root.
        if (cut != std::string_view::npos && rest.empty()) return Error(kInvalidPath);
    }
    return state_->dir.entry_of(state_->dir.nodes()[at], std::string(path));
}

Result<Entry> CompoundFile::stream_entry(std::string_view path) const {
    PW_ASSIGN_OR_RETURN(Entry found, entry(path));
    if (found.type != EntryType::stream) return Error(kNotAStream);
    return found;
}

Result<Bytes> CompoundFile::read_stream(std::string_view path, std::uint64_t max_bytes) const {
    PW_ASSIGN_OR_RETURN(Entry found, stream_entry(path));
    return read_stream(found, max_bytes);
}

Result<Bytes> CompoundFile::read_stream(const Entry& stream, std::uint64_t max_bytes) const {
    const ReaderState& st = *state_;
    // Id 0 is the root and never a stream. node_of gives null for an id outside the directory or
    // not reached by the tree walk.
    const DirNode* node = stream.id == 0 ? nullptr : st.dir.node_of(stream.id);
    if (!node || node->type != format::kTypeStream) return Error(kNotAStream);
    // The chain is asked for both the declared size and the bytes wanted. The mini stream is
    // chosen by declared size alone, so a short read of a large stream still uses regular sectors.
    const std::uint64_t bytes = std::min(node->size, max_bytes);
    const StreamLabel what = stream_label(stream.id);
    PW_ASSIGN_OR_RETURN(auto chain, stream_chain(st, label_text(what), node->start, node->size, bytes, false));
    return copy_sectors(st, label_text(what), chain, bytes, node->size < format::kMiniStreamCutoff);
}

}  // namespace plenwick::cfb
