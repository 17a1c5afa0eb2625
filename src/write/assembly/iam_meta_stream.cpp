/*
 * Builds the Meta stream of one assembly segment from its owner table in the allocation and the
 * assembly plan. encode_iam_segment writes the header words and the segment's plan GUID into the
 * header. It then fills indexed sections with record sizes, the allocator entry, class
 * descriptors, the dependency order, the Meta6 block from encode_iam_meta6_block, object owners,
 * interface counts and node entries, leaving indices 2 and 8 empty, and assemble_meta_stream joins
 * them. The lookup helpers resolve segment names to plan GUIDs, class GUIDs to table positions and
 * interfaces to node counts, and a failed lookup or out-of-range value ends the encoding with an
 * error.
 */
#include "write/assembly/iam_meta_stream.hpp"

#include <array>
#include <set>

#include "storage/rse/meta_stream.hpp"
#include "write/rse/meta_writer.hpp"

namespace plenwick::write {
namespace {

// Fixed value written as the fourth field of the allocator entry in section index 1.
constexpr std::uint32_t kBirthEntryPosition = 8;
// A kind 1 key page spans exactly 256 numbers, every page must start on a multiple of 256, and no
// page may end past 65536.
constexpr std::uint64_t kPageNumbers = 256;
constexpr std::uint64_t kMaxPageEnd = 65536;

// Writes one Meta6 key page from a block of kind, start, end and selected_ids. The ids go through
// a std::set, so duplicates count once and come out ascending, and every id must lie in [start,
// end). Kind 1 is a 256-number bitmap split into 32 groups of 8 bits: group_mask flags groups with
// any bit set, partial_mask flags those that are set but not full, and only partial groups get a
// byte. Example: start 256 with ids 256 to 263 and 270 gives groups[0] = 0xFF and groups[1] =
// 0x40, so group_mask 3, partial_mask 2, and one byte 0x40 follows.
Status write_page(StructWriter& out, const ProfileValue& block) {
    PW_ASSIGN_OR_RETURN(std::uint32_t kind, profile_member_u32(block, "kind"));
    PW_ASSIGN_OR_RETURN(std::uint32_t start, profile_member_u32(block, "start"));
    PW_ASSIGN_OR_RETURN(std::uint32_t end, profile_member_u32(block, "end"));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* ids, profile_array(block, "selected_ids"));
    std::set<std::uint32_t> selected;
    for (const ProfileValue& id : *ids) {
        PW_ASSIGN_OR_RETURN(std::uint32_t n, profile_u32(id));
        selected.insert(n);
    }
    if (start % kPageNumbers != 0 || end > kMaxPageEnd ||
        std::ranges::any_of(selected, [&](std::uint32_t n) { return n < start || n >= end; }))
        return Error(std::string(kInvalidBitmapExtent));
    if (kind == 1) {
        if (end != start + kPageNumbers) return Error(std::string(kInvalidBitmapKind));
        std::array<std::uint8_t, 32> groups{};
        for (std::uint32_t n : selected) groups[(n - start) / 8] |= static_cast<std::uint8_t>(1u << ((n - start) % 8));
        std::uint32_t group_mask = 0, partial_mask = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (groups[g] != 0) group_mask |= 1u << g;
            if (groups[g] != 0 && groups[g] != 0xFF) partial_mask |= 1u << g;
        }
        out.u8(1).u16(0).u32(start).u32(group_mask).u32(partial_mask);
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (partial_mask & (1u << g)) out.u8(groups[g]);
        return Ok{};
    }
    // Kind 2 records only the range [start, end); the ids were checked against it but are not
    // written.
    if (kind == 2) {
        out.u8(2).u16(0).u32(start).u16(0).u32(end);
        return Ok{};
    }
    return Error(std::string(kInvalidBitmapKind));
}

// The head is the class count, and each class appends its descriptor to the elements in table
// order.
Result<MetaSection> class_section(const ProfileValue::array_t& classes) {
    MetaSection s{static_cast<std::uint32_t>(classes.size()), {}};
    for (const ProfileValue& cls : classes) PW_TRY(put_class_descriptor(s.elements, cls));
    return s;
}

// For each class GUID in dependency_order, writes its table position and then the positions of its
// dependencies, each as a u16. A dependency must name an entry listed earlier in the order,
// because an entry joins `finished` only after its own dependencies are checked. A forward
// reference or a self reference therefore fails with kDependencyOrderDiffers.
Result<MetaSection> dependency_section(const ProfileValue& table, const ProfileValue::array_t& classes) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* order, profile_array(table, "dependency_order"));
    std::set<std::string> finished;
    StructWriter content;
    for (const ProfileValue& entry : *order) {
        const std::optional<std::size_t> at = find_class_position(classes, entry);
        if (!at || !entry.is_string()) return Error(std::string(kMissingDependencyClass));
        content.u16(static_cast<std::uint16_t>(*at));
        PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* dependencies, profile_array(classes[*at], "dependencies"));
        for (const ProfileValue& dependency : *dependencies) {
            if (!dependency.is_string() || !finished.contains(dependency.get<std::string>()))
                return Error(std::string(kDependencyOrderDiffers));
            const std::optional<std::size_t> index = find_class_position(classes, dependency);
            if (!index) return Error(std::string(kMissingDependencyClass));
            content.u16(static_cast<std::uint16_t>(*index));
        }
        finished.insert(entry.get<std::string>());
    }
    // At least two u16 positions must have been written, for example one class with one
    // dependency.
    if (content.size() < 4) return Error(std::string(kShortDependencyTable));
    return content_section(content);
}

}  // namespace

Result<GuidBytes> find_iam_segment(std::span<const SegmentRole> segments, std::string_view name) {
    for (const SegmentRole& s : segments)
        if (s.name == name) return parse_profile_guid(s.id);
    return Error(std::string(kMissingIamSegment));
}

std::uint32_t count_node_interface(const ProfileValue::array_t& nodes, std::uint64_t j) {
    std::uint32_t count = 0;
    for (const ProfileValue& node : nodes) {
        const ProfileValue* interface = profile_member(node, "interface");
        if (interface && interface->is_number_unsigned() && interface->get<std::uint64_t>() == j) ++count;
    }
    return count;
}

std::optional<std::size_t> find_class_position(const ProfileValue::array_t& classes, const ProfileValue& value) {
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const ProfileValue* guid = profile_member(classes[i], "guid");
        // Compares whole ProfileValues, so a string GUID matches only an identical string, case
        // included.
        if (guid && *guid == value) return i;
    }
    return std::nullopt;
}

// Page blocks come first and end with a kind byte 0 and a zero u16, which write_page never emits
// because it writes only kinds 1 and 2. The allocator and the contexts follow, then a u16-counted
// list of terminal word and short pairs, with each short truncated to 16 bits.
Result<Bytes> encode_iam_meta6_block(const ProfileValue& meta6) {
    StructWriter out;
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* blocks, profile_array(meta6, "blocks"));
    for (const ProfileValue& block : *blocks) PW_TRY(write_page(out, block));
    out.u8(0).u16(0);
    PW_ASSIGN_OR_RETURN(std::uint32_t allocator, profile_member_u32(meta6, "allocator"));
    out.u32(allocator);
    PW_TRY(put_meta6_contexts(out, meta6));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* terminals, profile_array(meta6, "terminal"));
    out.u16(static_cast<std::uint16_t>(terminals->size()));
    for (const ProfileValue& terminal : *terminals) {
        PW_ASSIGN_OR_RETURN(std::uint32_t word, profile_member_u32(terminal, "word"));
        PW_ASSIGN_OR_RETURN(std::uint32_t short_word, profile_member_u32(terminal, "short"));
        out.u32(word).u16(static_cast<std::uint16_t>(short_word));
    }
    return out.take();
}

Result<Bytes> encode_iam_segment(const ProfileValue& owner_table, const AssemblyPlan& plan, std::size_t k,
                                 std::span<const Bytes> payloads) {
    PW_ASSIGN_OR_RETURN(std::string_view name, profile_text(owner_table, "name"));
    const ProfileValue& meta6 = member_or_null(owner_table, "meta6");
    PW_ASSIGN_OR_RETURN(std::uint32_t allocator, profile_member_u32(meta6, "allocator"));

    // Header words are written as u16 before end_meta_header adds the name, the segment GUID, the
    // allocator and the owner flags; a word above 0xFFFF fails instead of being truncated.
    StructWriter header = begin_meta_header();
    const ProfileValue* words = profile_member(owner_table, "header_words");
    if (!words || !words->is_array()) return Error(std::string(kMissingIamShorts));
    for (const ProfileValue& word : *words) {
        PW_ASSIGN_OR_RETURN(std::uint32_t value, profile_u32(word));
        if (value > 0xFFFF) return Error(std::string(kOutOfRangeConversion));
        header.u16(static_cast<std::uint16_t>(value));
    }
    PW_ASSIGN_OR_RETURN(GuidBytes segment_id, find_iam_segment(plan.segments, name));
    end_meta_header(header, name, segment_id, allocator, kMetaOwnerFlags);

    std::array<MetaSection, 11> sections;
    // Index 0 holds one size word per payload in bulk order, each tagged with kRecordHasBytes.
    sections[0].head = static_cast<std::uint32_t>(payloads.size());
    for (const Bytes& payload : payloads)
        sections[0].elements.u32(static_cast<std::uint32_t>(payload.size()) | rse::kRecordHasBytes);
    sections[1].head = 2;
    // The allocator entry carries k, the fixed birth position and the Meta6 allocator.
    sections[1].elements.u32(static_cast<std::uint32_t>(k)).u32(0).u16(0).u32(kBirthEntryPosition).u32(allocator).u16(0);

    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* classes, profile_array(owner_table, "classes"));
    PW_ASSIGN_OR_RETURN(sections[3], class_section(*classes));
    PW_ASSIGN_OR_RETURN(sections[4], dependency_section(owner_table, *classes));
    // The Meta6 bytes are copied into a writer so that content_section can wrap them like the
    // other content sections.
    PW_ASSIGN_OR_RETURN(Bytes meta6_content, encode_iam_meta6_block(meta6));
    StructWriter meta6_writer;
    meta6_writer.raw(ByteView(meta6_content));
    sections[5] = content_section(meta6_writer);

    PW_ASSIGN_OR_RETURN(GuidBytes database, parse_profile_guid(plan.creation_revision_id));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* owners, profile_array(owner_table, "object_owners"));
    sections[6].head = static_cast<std::uint32_t>(owners->size());
    // Each object owner is a segment name resolved through the plan and paired with the creation
    // revision GUID; a non-string owner fails as a missing segment.
    for (const ProfileValue& owner : *owners) {
        if (!owner.is_string()) return Error(std::string(kMissingIamSegment));
        PW_ASSIGN_OR_RETURN(GuidBytes guid, find_iam_segment(plan.segments, owner.get_ref<const std::string&>()));
        sections[6].elements.guid(guid).guid(database);
    }

    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* nodes, profile_array(owner_table, "nodes"));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* interfaces, profile_array(owner_table, "interfaces"));
    sections[7].head = static_cast<std::uint32_t>(interfaces->size());
    // Each interface entry packs the number of nodes that refer to its index j into the high 16
    // bits and its object slot into the low bits, so three nodes with interface 1 and slot 5 give
    // 0x00030005.
    for (std::size_t j = 0; j < interfaces->size(); ++j) {
        const std::uint32_t count = count_node_interface(*nodes, j);
        PW_ASSIGN_OR_RETURN(std::string_view text, profile_text((*interfaces)[j], "guid"));
        PW_ASSIGN_OR_RETURN(GuidBytes guid, parse_profile_guid(text));
        PW_ASSIGN_OR_RETURN(std::uint32_t slot, profile_member_u32((*interfaces)[j], "object_slot"));
        sections[7].elements.guid(guid).u32(count << 16 | slot);
    }
    sections[9].head = static_cast<std::uint32_t>(nodes->size());
    // Node entries keep only the low 16 bits of interface and key, with two zero u16 fields
    // between them.
    for (const ProfileValue& node : *nodes) {
        PW_ASSIGN_OR_RETURN(std::uint32_t interface, profile_member_u32(node, "interface"));
        PW_ASSIGN_OR_RETURN(std::uint32_t key, profile_member_u32(node, "key"));
        sections[9].elements.u16(static_cast<std::uint16_t>(interface)).u16(0).u16(0).u16(static_cast<std::uint16_t>(key));
    }
    sections[10] = reserved_meta_section();

    // The record count passed on is the reservation plus the payload count, so a reservation of 4
    // with 10 payloads passes 14; the last argument is one more than the node count.
    PW_ASSIGN_OR_RETURN(std::uint32_t reservation, profile_member_u32(owner_table, "record_reservation"));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* roots, profile_array(owner_table, "roots"));
    return assemble_meta_stream(std::move(header), sections, reservation + static_cast<std::uint32_t>(payloads.size()),
                                static_cast<std::uint16_t>(roots->size()), static_cast<std::uint32_t>(nodes->size() + 1));
}

}  // namespace plenwick::write
