/*
 * Reads the database-wide streams of a part and turns them into named observations, each tied to
 * the byte span it came from. The header stream and each registry entry are walked with
 * StoredWalk, which binds a StructReader to an output list so every field's span runs from the
 * reader's position before the read to its position after. The revision table is parsed straight
 * into PartRevision records and charged against the shared work budget. The registry lists are not
 * re-read at all; their spans are computed from offsets the already parsed registry holds.
 */
#include "part/database_tables.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "base/hex.hpp"
#include "base/struct_reader.hpp"
#include "inspect/document_inventory.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::part::detail {

namespace {

constexpr std::uint32_t kRevisionTableVersion = 3;
// Upper bound handed to read_count, so a claimed revision count above one million fails before any
// work is charged.
constexpr std::uint64_t kMaxRevisions = 1000000;
// A revision marker equal to this value means a selector byte and a payload follow the fixed part
// of the entry.
constexpr std::uint16_t kPayloadMarker = 0xFFFF;
// Smallest revision entry: a 16-byte id, a 4-byte word and a 2-byte marker. It is used only to cap
// the reserve, never to parse.
constexpr std::uint64_t kRevisionEntryBytes = 22;
// Fixed widths every parsed registry item and node span must have; a mismatch means the registry
// parser broke its own layout and is treated as an internal fault.
constexpr std::uint64_t kRegistryItemBytes = 49;
constexpr std::uint64_t kRegistryNodeBytes = 22;

// Reads fields of one stored stream, each recorded over the bytes it took.
class StoredWalk {
public:
    // The reader starts at byte 0 of the stored stream. Origin and out are held by reference, so
    // both must outlive the walk.
    StoredWalk(ByteView stored, const StreamOrigin& origin, std::vector<WireObservation>& out)
        : r_(stored), origin_(origin), out_(out) {}
    StructReader& reader() { return r_; }

    // On a failed read nothing is pushed and the error is returned as is. On success the span is
    // start to the reader's new position, so a u32 read at offset 16 is recorded as 16..20 and a
    // str16 covers its whole encoded length.
    template <class Read, class Make>
    Status field(std::string name, Read read, Make make) {
        const std::uint64_t start = r_.pos();
        auto v = read(r_);
        if (!v.ok()) return std::move(v).take_error();
        out_.push_back(WireObservation{std::move(name),
                                       span_in(origin_.source_id, origin_.path, ByteDomain::cfb_stream, start, r_.pos()),
                                       make(std::move(v).value())});
        return Ok{};
    }
    // A field whose value the parsed record already holds: the bytes are stepped over.
    Status known(std::string name, std::uint64_t width, ObservedValue value) {
        const std::uint64_t start = r_.pos();
        PW_TRY(r_.skip_bytes(width));
        out_.push_back(WireObservation{std::move(name),
                                       span_in(origin_.source_id, origin_.path, ByteDomain::cfb_stream, start, r_.pos()),
                                       std::move(value)});
        return Ok{};
    }

private:
    StructReader r_;
    const StreamOrigin& origin_;
    std::vector<WireObservation>& out_;
};

// Adapters that give each reader call the shape field expects; read_8 yields an 8-byte view that
// as_bytes_value keeps as raw bytes.
auto read_u32 = [](StructReader& r) { return r.read_u32(); };
auto read_u64 = [](StructReader& r) { return r.read_u64(); };
auto read_str16 = [](StructReader& r) { return r.read_str16(); };
auto read_guid = [](StructReader& r) { return r.read_guid_bytes(); };
auto read_8 = [](StructReader& r) { return r.take_bytes(8); };
auto as_u32 = [](std::uint32_t v) { return ObservedValue::uint32(v); };
auto as_u64 = [](std::uint64_t v) { return ObservedValue::uint64(v); };
auto as_text16 = [](std::string v) { return ObservedValue::utf16_text(std::move(v)); };
auto as_guid = [](GuidBytes v) { return ObservedValue::guid(format_guid(v)); };
auto as_bytes_value = [](ByteView v) { return ObservedValue::bytes(v); };

}  // namespace

// The field calls follow the stored layout in order, and each one advances the shared reader. The
// schema is checked through out.back(), which at that point is the schema observation just pushed.
// Any mismatch discards the whole list.
Result<std::vector<WireObservation>> observe_database_header(ByteView stored, const StreamOrigin& origin) {
    std::vector<WireObservation> out;
    StoredWalk w(stored, origin, out);
    PW_TRY(w.field("database_id", read_guid, as_guid));
    PW_TRY(w.field("schema", read_u32, as_u32));
    if (out.back().value.unsigned_value() != inspect::kDatabaseSchema) return Error(std::string(kUnsupportedSchema));
    PW_TRY(w.field("creation_version_tuple", read_8, as_bytes_value));
    PW_TRY(w.field("creation_filetime", read_u64, as_u64));
    PW_TRY(w.field("save_version_tuple", read_8, as_bytes_value));
    PW_TRY(w.field("save_filetime", read_u64, as_u64));
    PW_TRY(w.field("note", read_str16, as_text16));
    // Runs the reader's end-of-structure check only after the last field, so it applies to the
    // whole header.
    PW_TRY(w.reader().finish_structure());
    return out;
}

// Work is charged once per claimed revision before any entry is read. The reserve is capped by the
// bytes left: a count of 1000000 with 220 bytes remaining reserves 10 slots, so a false count
// cannot force a large allocation.
Result<std::vector<PartRevision>> read_revision_table(ByteView stored, const StreamOrigin& origin,
                                                      std::uint64_t& work) {
    StructReader r(stored);
    PW_ASSIGN_OR_RETURN(std::uint32_t version, r.read_u32());
    if (version != kRevisionTableVersion) return Error(std::string(kUnsupportedRevisionVersion));
    PW_ASSIGN_OR_RETURN(std::uint32_t count, r.read_count(kMaxRevisions));
    PW_TRY(charge_work(work, count));
    std::vector<PartRevision> out;
    out.reserve(std::min<std::uint64_t>(count, r.remaining() / kRevisionEntryBytes));
    std::set<GuidBytes> seen;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t start = r.pos();
        PartRevision rev;
        PW_ASSIGN_OR_RETURN(GuidBytes id, r.read_guid_bytes());
        // Revision ids must be unique; the first repeated GUID fails the whole table.
        if (!seen.insert(id).second) return Error(std::string(kDuplicateRevision));
        rev.revision_id = format_guid(id);
        PW_ASSIGN_OR_RETURN(rev.revision_word, r.read_u32());
        PW_ASSIGN_OR_RETURN(rev.revision_marker, r.read_u16());
        // Selector 0 is followed by 16 bytes and selector 1 by 8; anything above 1 is rejected.
        // The payload copy includes the selector byte, so it holds 17 or 9 bytes.
        if (rev.revision_marker == kPayloadMarker) {
            const std::uint64_t payload_start = r.pos();
            PW_ASSIGN_OR_RETURN(std::uint8_t selector, r.read_u8());
            if (selector > 1) return Error(std::string(kUnsupportedSelector));
            PW_TRY(r.skip_bytes(selector == 0 ? 16 : 8));
            const ByteView payload = stored.subspan(payload_start, r.pos() - payload_start);
            rev.payload = Bytes(payload.begin(), payload.end());
        }
        // The span covers the whole entry: 22 bytes without a payload, or 39 or 31 bytes with one.
        rev.source = span_in(origin.source_id, origin.path, ByteDomain::cfb_stream, start, r.pos());
        out.push_back(std::move(rev));
    }
    PW_TRY(r.finish_structure());
    return out;
}

// Nothing is read here. With tail_offset t, the tail word is at t..t+4 and class GUID i is at
// t+8+16i. The context list begins at e, just past the class list, and its GUIDs start 4 bytes
// later. For example, t = 100 with two classes gives 108..124 and 124..140, so e = 140 and the
// first context is 144..160. The 4 bytes at t+4 and at e are not observed.
std::vector<WireObservation> observe_registry_lists(const rse::SegmentRegistry& registry,
                                                    const StreamOrigin& origin) {
    auto span = [&](std::uint64_t a, std::uint64_t b) {
        return span_in(origin.source_id, origin.path, ByteDomain::cfb_stream, a, b);
    };
    std::vector<WireObservation> out;
    out.reserve(1 + registry.registry_classes.size() + registry.registry_contexts.size());
    const std::uint64_t t = registry.tail_offset;
    out.push_back(WireObservation{"tail_word", span(t, t + 4), ObservedValue::uint32(registry.tail_word)});
    for (std::uint64_t i = 0; i < registry.registry_classes.size(); ++i) {
        out.push_back(WireObservation{fmt::format("identifier_list_0_{}", i), span(t + 8 + 16 * i, t + 24 + 16 * i),
                                      ObservedValue::guid(format_guid(registry.registry_classes[i]))});
    }
    const std::uint64_t e = t + 8 + 16 * registry.registry_classes.size();
    for (std::uint64_t i = 0; i < registry.registry_contexts.size(); ++i) {
        out.push_back(WireObservation{fmt::format("identifier_list_1_{}", i), span(e + 4 + 16 * i, e + 20 + 16 * i),
                                      ObservedValue::guid(format_guid(registry.registry_contexts[i]))});
    }
    return out;
}

// Starts at the entry's own offset in the stored registry. Strings and object_count are read from
// the bytes, while fields the parsed entry already holds are stepped over and given the parsed
// values. The final item and node images are sliced by their recorded offsets rather than by the
// reader, and no end-of-structure check is made.
Result<std::vector<WireObservation>> observe_registry_entry(ByteView stored, const rse::RegistryEntry& entry,
                                                            const StreamOrigin& origin) {
    std::vector<WireObservation> out;
    StoredWalk w(stored, origin, out);
    PW_TRY(w.reader().skip_bytes(entry.start_offset));
    PW_TRY(w.field("display_name", read_str16, as_text16));
    PW_TRY(w.known("segment_id", 16, ObservedValue::guid(format_guid(entry.segment_id))));
    PW_TRY(w.known("revision_id", 16, ObservedValue::guid(format_guid(entry.second_id))));
    PW_TRY(w.known("state", 4, ObservedValue::uint32(entry.entry_word_1)));
    PW_TRY(w.field("object_count", read_u32, as_u32));
    for (std::size_t i = 0; i < entry.registry_state.size(); ++i) {
        PW_TRY(w.known(fmt::format("state_word_{}", i), 4, ObservedValue::uint32(entry.registry_state[i])));
    }
    PW_TRY(w.field("type_name", read_str16, as_text16));
    for (std::size_t i = 0; i < entry.type_words.size(); ++i) {
        PW_TRY(w.known(fmt::format("type_word_{}", i), 4, ObservedValue::uint32(entry.type_words[i])));
    }
    PW_TRY(w.field("version_tuple", read_8, as_bytes_value));
    PW_TRY(w.known("version_state", 4, ObservedValue::uint32(entry.entry_word_2)));
    // Offsets past the stored data, or reversed offsets, are reported as a truncation error rather
    // than a fault, because they come from the stream.
    auto image = [&](std::uint64_t start, std::uint64_t end) -> Result<ObservedValue> {
        if (start > end || end > stored.size()) return Error(fmt::format("truncated structure at byte {}", start));
        return ObservedValue::bytes(stored.subspan(start, end - start));
    };
    auto span = [&](std::uint64_t a, std::uint64_t b) {
        return span_in(origin.source_id, origin.path, ByteDomain::cfb_stream, a, b);
    };
    out.reserve(out.size() + entry.items.size() + entry.nodes.size());
    for (std::size_t i = 0; i < entry.items.size(); ++i) {
        const auto& item = entry.items[i];
        // The width is checked before the range: a wrong width aborts as an internal fault, while
        // a correct width that lies outside the data returns an error.
        if (item.end_offset - item.start_offset != kRegistryItemBytes) internal_fault("registry item span");
        PW_ASSIGN_OR_RETURN(ObservedValue v, image(item.start_offset, item.end_offset));
        out.push_back(WireObservation{fmt::format("object_{}", i), span(item.start_offset, item.end_offset), std::move(v)});
    }
    for (std::size_t i = 0; i < entry.nodes.size(); ++i) {
        const auto& node = entry.nodes[i];
        if (node.end_offset - node.start_offset != kRegistryNodeBytes) internal_fault("registry node span");
        PW_ASSIGN_OR_RETURN(ObservedValue v, image(node.start_offset, node.end_offset));
        out.push_back(WireObservation{fmt::format("node_{}", i), span(node.start_offset, node.end_offset), std::move(v)});
    }
    return out;
}

}  // namespace plenwick::part::detail
