/*
 * Runs the strict-mode checks on an opened ReaderState. check_directory visits the directory in
 * walk order and checks each record and the order of each storage's children. It then refuses any
 * allocated entry the walk never reached. check_sectors next lets every structure chain and stream
 * chain claim its sectors in an Ownership table, so no sector or mini sector serves two chains.
 */
#include <fmt/format.h>

#include "cfb/name_order.hpp"
#include "cfb/reader_state.hpp"

namespace plenwick::cfb {

namespace {

constexpr const char* kUnlinked = "directory entry {} is not linked into the tree";
constexpr const char* kBadName = "directory entry {} has a malformed name";
constexpr const char* kRootName = "root entry is not named \"Root Entry\"";
constexpr const char* kRootSiblings = "root entry has siblings";
constexpr const char* kBadColor = "directory entry {} has colour {}";
constexpr const char* kRedRed = "red directory entry {} has a red child";
constexpr const char* kOutOfOrder = "directory entries {} and {} are out of order";
constexpr const char* kStorageSectors = "storage entry {} declares a start sector or size";
constexpr const char* kV3Size = "stream entry {} size {:#x} does not suit version 3";
constexpr const char* kSharedSector = "sector {} belongs to two chains";
constexpr const char* kSharedMini = "mini sector {} belongs to two streams";

// Marks each sector of a chain as taken; a sector taken twice fails.
class Ownership {
public:
    // Holds one flag per sector. shared is a format text whose single {} receives the sector
    // number, which is why fmt::runtime is used.
    Ownership(std::uint64_t count, const char* shared) : taken_(count, 0), shared_(shared) {}
    Status take(const std::vector<std::uint32_t>& chain) {
        for (std::uint32_t s : chain) {
            if (taken_[s]) return Error(fmt::format(fmt::runtime(shared_), s));
            taken_[s] = 1;
        }
        return Ok{};
    }

private:
    std::vector<std::uint8_t> taken_;
    const char* shared_;
};

Status check_name(std::uint32_t id, const DirRecord& r) {
    // "Root Entry" is 10 units; with the terminating NUL that makes 11 units, or 22 bytes.
    if (id == 0) return r.name == u"Root Entry" && r.name_bytes == 22 ? Status{} : Error(kRootName);
    // The stored length counts the terminating unit, so a name of 3 units must declare 8 bytes.
    bool ok = r.name_bytes % 2 == 0 && r.name_bytes == (r.name.size() + 1) * 2 &&
              is_storable_name(r.name);
    return ok ? Status{} : Error(fmt::format(kBadName, id));
}

Status check_record(const ReaderState& st, std::uint32_t id, const DirRecord& r) {
    PW_TRY(check_name(id, r));
    if (r.color > format::kBlack) return Error(fmt::format(kBadColor, id, r.color));
    // The tree walk never follows the root's sibling links, so they are
    // refused before anything looks at the entries they name.
    if (id == 0 && (r.left != format::kNoStream || r.right != format::kNoStream)) return Error(kRootSiblings);
    // A red node may not have a red child, as in a red-black tree.
    if (r.color == format::kRed) {
        for (std::uint32_t link : {r.left, r.right})
            if (link != format::kNoStream && st.dir.record(link).color == format::kRed)
                return Error(fmt::format(kRedRed, id));
    }
    if (r.type == format::kTypeStorage && (r.start != 0 || r.stored_size != 0))
        return Error(fmt::format(kStorageSectors, id));
    // The test is >, so a stream of exactly 2 GiB passes.
    if (st.dir.major() == 3 && r.stored_size > format::kMaxV3StreamBytes)
        return Error(fmt::format(kV3Size, id, r.stored_size));
    return Ok{};
}

Status check_directory(const ReaderState& st) {
    const auto& nodes = st.dir.nodes();
    std::vector<std::uint8_t> linked(static_cast<std::size_t>(st.dir.count()), 0);
    for (const DirNode& node : nodes) {
        linked[node.id] = 1;
        DirRecord r = st.dir.record(node.id);
        PW_TRY(check_record(st, node.id, r));
        std::u16string previous;
        std::uint32_t previous_id = 0;
        // Children follow in next_sibling order, and each must sort strictly after the one before
        // it. Two names that differ only in case compare as 0, so they also fail.
        for (std::uint32_t c = node.first_child; c != DirNode::kNone; c = nodes[c].next_sibling) {
            std::u16string name = st.dir.record(nodes[c].id).name;
            if (c != node.first_child && compare_names(previous, name) >= 0)
                return Error(fmt::format(kOutOfOrder, previous_id, nodes[c].id));
            previous = std::move(name);
            previous_id = nodes[c].id;
        }
    }
    // An entry the walk missed passes only if its type is unused.
    for (std::uint32_t id = 0; id < st.dir.count(); ++id)
        if (!linked[id] && st.dir.record(id).type != format::kTypeUnused)
            return Error(fmt::format(kUnlinked, id));
    return Ok{};
}

Status check_sectors(const ReaderState& st) {
    Ownership sectors(st.geo.present(), kSharedSector);
    // Holds one flag per 64-byte mini sector of the declared mini stream, plus one: a mini_size of
    // 640 gives 11.
    Ownership minis(st.mini_size / format::kMiniSectorBytes + 1, kSharedMini);
    // Structure chains claim their sectors before stream chains do, so a stream that reuses a FAT,
    // DIFAT, directory or mini FAT sector fails at that stream.
    PW_TRY(sectors.take(st.fat.fat_sectors));
    PW_TRY(sectors.take(st.fat.difat_sectors));
    PW_TRY(sectors.take(st.dir.sectors()));
    PW_TRY(sectors.take(st.minifat_sectors));
    PW_TRY(sectors.take(st.mini_chain));
    for (const DirNode& node : st.dir.nodes()) {
        // The root's chain is the mini stream, which was already claimed as mini_chain above.
        if (node.id == 0) continue;
        DirRecord r = st.dir.record(node.id);
        const std::uint64_t size = st.dir.size_of(r);
        if (r.type != format::kTypeStream || size == 0) continue;
        const StreamLabel what = stream_label(node.id);
        PW_ASSIGN_OR_RETURN(auto chain, stream_chain(st, label_text(what), r.start, size, size, true));
        // The same cutoff that stream_chain used decides which table this chain belongs to.
        PW_TRY((size < format::kMiniStreamCutoff ? minis : sectors).take(chain));
    }
    return Ok{};
}

}  // namespace

Status check_strict_layout(const ReaderState& st) {
    PW_TRY(check_directory(st));
    return check_sectors(st);
}

}  // namespace plenwick::cfb
