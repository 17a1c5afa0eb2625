/*
 * Builds the Meta stream of one segment owner from its profile object, the registry, its record
 * lengths and its endpoints. write_meta_stream derives the allocator from the registry's largest
 * key, writes the plain header, fills the eleven sections in order, and assemble_meta_stream
 * frames them and compresses the body with compress_bulk. Registry lookups supply segment GUIDs,
 * keys and record positions, and each failing lookup or profile read stops the build.
 */
#include "write/rse/meta_writer.hpp"

#include <array>
#include <fmt/format.h>
#include <limits>
#include <map>
#include <set>

#include "storage/rse/meta_stream.hpp"
#include "write/profile/record_encoding.hpp"
#include "write/rse/bulk_writer.hpp"

namespace plenwick::write {
namespace {

constexpr std::uint32_t kBrepFlags = 0x50;
constexpr std::uint8_t kHeaderTailByte = 2;
constexpr std::uint32_t kAllocatorPairWord = 564;
constexpr std::uint32_t kReservedBlockHead = 18;
constexpr std::size_t kReservedBlockBytes = 72;
constexpr std::uint32_t kAppRootTableLength = 8;
constexpr std::uint64_t kReservedPrefix = 8;
constexpr std::string_view kDcExtensionGuid = "0ca9112d-11d0-838b-0008-19b00524dc09";
constexpr std::string_view kBirthGuid = "birth";

struct SlotExtra {
    std::string_view owner;
    std::uint32_t extra;
};
// Record slots beyond the records: these owners reserve one or two slots more.
constexpr SlotExtra kSlotExtras[] = {
    {"PmBRepSegment", 1}, {"PmDCSegment", 1}, {"PmAppSegment", 1}, {"PmBrowserSegment", 2}};

// Linear scan of kSlotExtras; owners not listed reserve no extra slot.
std::uint32_t slot_extra(std::string_view owner) {
    for (const SlotExtra& e : kSlotExtras)
        if (e.owner == owner) return e.extra;
    return 0;
}

// Parsed profiles hold non-negative numbers as unsigned; built ones may hold them signed.
bool non_negative_integer(const ProfileValue& value) {
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

Result<std::uint32_t> narrow_u32(std::uint64_t value) {
    // Values above 2^32-1 fail instead of being truncated.
    if (value > std::numeric_limits<std::uint32_t>::max()) return Error(std::string(kOutOfRangeConversion));
    return static_cast<std::uint32_t>(value);
}

using Section = MetaSection;

// The string_view keys and dependency pointers refer into the owner's profile, which must outlive
// the table; index_of gives each class GUID text its position in "classes".
struct ClassTable {
    StructWriter descriptors;
    std::map<std::string_view, std::uint16_t, std::less<>> index_of;
    std::vector<const ProfileValue::array_t*> dependencies;  // per class, in order
};

Result<ClassTable> class_table(const ProfileValue& owner) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* classes, profile_array(owner, "classes"));
    ClassTable table;
    for (const ProfileValue& cls : *classes) {
        PW_ASSIGN_OR_RETURN(std::string_view text, profile_text(cls, "guid"));
        // Duplicates are found on the GUID text as written, and the index is the class's position,
        // matching the descriptor order.
        if (!table.index_of.emplace(text, static_cast<std::uint16_t>(table.dependencies.size())).second)
            return Error(std::string(kDuplicateClassGuid));
        PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* dependencies, put_class_descriptor(table.descriptors, cls));
        table.dependencies.push_back(dependencies);
    }
    return table;
}

Result<Section> dependency_section(const ProfileValue& owner, const ClassTable& classes) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* order, profile_array(owner, "dependency_order"));
    std::set<std::string_view, std::less<>> finished;
    StructWriter content;
    // Each entry writes its class index, then the index of every class it depends on, each of
    // which must appear earlier in the order. Example: order [A, B] with B depending on A writes
    // 0, 1, 0.
    for (const ProfileValue& entry : *order) {
        if (!entry.is_string()) return Error(std::string(kInvalidDependencyRole));
        const std::string& text = entry.get_ref<const std::string&>();
        auto found = classes.index_of.find(text);
        if (found == classes.index_of.end()) return Error(std::string(kAbsentDependencyClass));
        content.u16(found->second);
        for (const ProfileValue& dependency : *classes.dependencies[found->second]) {
            if (!dependency.is_string()) return Error(std::string(kInvalidDependencyClass));
            auto done = finished.find(dependency.get_ref<const std::string&>());
            if (done == finished.end()) return Error(std::string(kDependencyNotOrdered));
            // Names in finished come from index_of, so this second lookup cannot miss.
            content.u16(classes.index_of.find(*done)->second);
        }
        finished.insert(found->first);
    }
    // content_section takes the first four bytes as the head, so at least two entries are needed;
    // in the example the head holds the u16s 0 and 1 and the elements the dependency 0.
    if (content.size() < 4) return Error(std::string(kDependencyTableTooShort));
    return content_section(content);
}

Result<Section> meta6_section(const ProfileRegistry& registry, const ProfileValue& owner, std::string_view name,
                              std::uint32_t allocator) {
    StructWriter content;
    const ProfileValue* prefix = profile_member(owner, "meta6_reserved_prefix");
    // A prefix that is absent or not a non-negative integer writes no bitmap page; any value other
    // than 8 fails.
    if (prefix && non_negative_integer(*prefix)) {
        if (prefix->get<std::uint64_t>() != kReservedPrefix) return Error(std::string(kUnqualifiedReservedPrefix));
        // A bitmap page at base 0 with group 0 full: the eight reserved ids.
        content.u8(1).u16(0).u32(0).u32(1).u32(0);
    }
    // With the bitmap page present, content_section reads head 1 from its first byte and the zeros
    // after it.
    content.u8(0).u16(0).u32(allocator);
    PW_TRY(put_meta6_contexts(content, owner));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* terminals, profile_array(owner, "meta6_terminal"));
    content.u16(static_cast<std::uint16_t>(terminals->size()));
    for (const ProfileValue& terminal : *terminals) {
        PW_ASSIGN_OR_RETURN(std::uint32_t word, profile_member_u32(terminal, "word"));
        const ProfileValue* key_role = profile_member(terminal, "key_role");
        std::uint16_t key = 0;
        // A terminal keyed by role takes that record's registered u16 key and fails when it has
        // none; otherwise only the low 16 bits of "short" are kept.
        if (key_role && key_role->is_string()) {
            PW_ASSIGN_OR_RETURN(const RegistryObject* object,
                                lookup_registry_object(registry, name, key_role->get_ref<const std::string&>()));
            if (!object->key) return Error(std::string(kTerminalKeyAbsent));
            key = *object->key;
        } else {
            PW_ASSIGN_OR_RETURN(std::uint32_t short_word, profile_member_u32(terminal, "short"));
            key = static_cast<std::uint16_t>(short_word);
        }
        content.u32(word).u16(key);
    }
    return content_section(content);
}

Result<Section> object_owner_section(const ProfileRegistry& registry, const ProfileValue& owner) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* owners, profile_array(owner, "object_owners"));
    // Each listed owner adds 32 bytes, its drawn segment GUID then the document id; an owner
    // absent from the registry fails.
    Section s{static_cast<std::uint32_t>(owners->size()), {}};
    for (const ProfileValue& entry : *owners) {
        if (!entry.is_string()) return Error(std::string(kInvalidObjectOwner));
        PW_ASSIGN_OR_RETURN(GuidBytes guid, owner_segment_guid(registry, entry.get_ref<const std::string&>()));
        s.elements.guid(guid).guid(registry.document_id);
    }
    return s;
}

Result<Section> interface_section(const ProfileRegistry& registry, const ProfileValue& owner, EndpointList endpoints) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* interfaces, profile_array(owner, "interfaces"));
    Section s{static_cast<std::uint32_t>(interfaces->size()), {}};
    for (std::size_t i = 0; i < interfaces->size(); ++i) {
        const ProfileValue& interface = (*interfaces)[i];
        PW_ASSIGN_OR_RETURN(std::string_view text, profile_text(interface, "guid"));
        GuidBytes guid = registry.document_id;
        // The text "birth" stands for the document id instead of a parsed GUID.
        if (text != kBirthGuid) {
            PW_ASSIGN_OR_RETURN(guid, parse_profile_guid(text));
        }
        PW_ASSIGN_OR_RETURN(std::uint32_t slot, profile_member_u32(interface, "object_slot"));
        // The endpoint count of this interface fills the high half and the slot the low half: 3
        // endpoints and slot 5 give 0x00030005.
        s.elements.guid(guid).u32(count_interface_index(endpoints, i) << 16 | slot);
    }
    return s;
}

Result<Section> endpoint_section(const ProfileRegistry& registry, EndpointList endpoints) {
    Section s{static_cast<std::uint32_t>(endpoints.size()), {}};
    for (const ProfileValue* endpoint : endpoints) {
        PW_ASSIGN_OR_RETURN(std::uint32_t interface_index, profile_member_u32(*endpoint, "interface_index"));
        PW_ASSIGN_OR_RETURN(std::uint16_t key, target_key(registry, *endpoint));
        // Eight bytes per endpoint: the interface index as u16, two zero words and its target
        // record's key from target_key.
        s.elements.u16(static_cast<std::uint16_t>(interface_index)).u16(0).u16(0).u16(key);
    }
    return s;
}

Result<std::uint32_t> root_table_length(const ProfileValue& owner, std::string_view name) {
    // Only the application segment has a root table, and its "root_roles" must hold exactly 8
    // entries.
    if (name != "PmAppSegment") return 0u;
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* roots, profile_array(owner, "root_roles"));
    if (roots->size() != kAppRootTableLength) return Error(std::string(kUnknownAppRootTableLength));
    return kAppRootTableLength;
}

Result<std::uint32_t> bulk_index_count(const ProfileValue& owner, EndpointList endpoints) {
    const ProfileValue* roles = profile_member(owner, "bulk_index_roles");
    // Without an explicit "bulk_index_roles" array the count is the endpoints plus one: 4
    // endpoints give 5.
    if (roles && roles->is_array()) return narrow_u32(roles->size());
    return narrow_u32(std::uint64_t{endpoints.size()} + 1);
}

}  // namespace

std::uint32_t count_interface_index(EndpointList endpoints, std::uint64_t index) {
    std::uint32_t count = 0;
    for (const ProfileValue* endpoint : endpoints) {
        const ProfileValue* member = profile_member(*endpoint, "interface_index");
        // Endpoints with no index, or a negative or non-integer one, are skipped rather than
        // reported.
        if (member && non_negative_integer(*member) && member->get<std::uint64_t>() == index) ++count;
    }
    return count;
}

Result<Bytes> write_meta_stream(const ProfileRegistry& registry, const MetaOwnerInput& input) {
    const ProfileValue& owner = input.owner;
    PW_ASSIGN_OR_RETURN(std::string_view name, profile_text(owner, "name"));

    PW_ASSIGN_OR_RETURN(std::uint32_t offset, profile_member_u32(owner, "allocator_offset"));
    // The offset may only be 0 or 1; the allocator is the owner's largest key plus it, so max key
    // 41 with offset 1 gives 42.
    if (offset > 1) return Error(std::string(kUnqualifiedAllocatorOffset));
    PW_ASSIGN_OR_RETURN(std::uint16_t max_key, owner_max_key(registry, name));
    const std::uint32_t allocator = std::uint32_t{max_key} + offset;

    StructWriter header = begin_meta_header();
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* header_words, profile_array(owner, "header_words"));
    for (const ProfileValue& word : *header_words) {
        PW_ASSIGN_OR_RETURN(std::uint32_t value, profile_u32(word));
        // Only the low 16 bits of each profile header word are stored.
        header.u16(static_cast<std::uint16_t>(value));
    }
    PW_ASSIGN_OR_RETURN(GuidBytes segment_id, owner_segment_guid(registry, name));
    // The BRep segment carries flags 0x50, every other owner kMetaOwnerFlags.
    end_meta_header(header, name, segment_id, allocator, name == "PmBRepSegment" ? kBrepFlags : kMetaOwnerFlags);

    // Array index n holds section n+1; untouched entries, index 2 and index 8 outside the DC
    // segment, keep head 0 and no elements.
    std::array<Section, 11> sections;
    PW_ASSIGN_OR_RETURN(sections[0].head, narrow_u32(input.record_lengths.size()));
    // Section 1 holds one u32 per record in bulk order, its length ORed with rse::kRecordHasBytes,
    // with the record count as head.
    for (std::uint32_t length : input.record_lengths) sections[0].elements.u32(length | rse::kRecordHasBytes);
    sections[1].head = 2;
    sections[1].elements.u32(0).u32(0).u16(0).u32(kAllocatorPairWord).u32(allocator).u16(0);

    PW_ASSIGN_OR_RETURN(ClassTable classes, class_table(owner));
    // The descriptors move into section 4 with the class count as head; the dependency lists stay
    // usable because they point into the profile.
    PW_ASSIGN_OR_RETURN(sections[3].head, narrow_u32(classes.dependencies.size()));
    sections[3].elements = std::move(classes.descriptors);
    PW_ASSIGN_OR_RETURN(sections[4], dependency_section(owner, classes));
    PW_ASSIGN_OR_RETURN(sections[5], meta6_section(registry, owner, name, allocator));
    PW_ASSIGN_OR_RETURN(sections[6], object_owner_section(registry, owner));
    PW_ASSIGN_OR_RETURN(sections[7], interface_section(registry, owner, input.endpoints));
    if (name == "PmDCSegment") {
        PW_ASSIGN_OR_RETURN(GuidBytes dc, parse_profile_guid(kDcExtensionGuid));
        sections[8].head = 1;
        // Only the DC segment fills section 9: head 1, then u16 1, byte 1 and the extension GUID.
        sections[8].elements.u16(1).u8(1).guid(dc);
    }
    PW_ASSIGN_OR_RETURN(sections[9], endpoint_section(registry, input.endpoints));
    sections[10] = reserved_meta_section();

    // Slots are the record count plus the owner's extra slots: 5 records in PmBrowserSegment give
    // 7.
    PW_ASSIGN_OR_RETURN(std::uint32_t slots,
                        narrow_u32(std::uint64_t{input.record_lengths.size()} + slot_extra(name)));
    PW_ASSIGN_OR_RETURN(std::uint32_t roots, root_table_length(owner, name));
    PW_ASSIGN_OR_RETURN(std::uint32_t index_count, bulk_index_count(owner, input.endpoints));
    return assemble_meta_stream(std::move(header), sections, slots, static_cast<std::uint16_t>(roots), index_count);
}

Result<const ProfileValue::array_t*> put_class_descriptor(StructWriter& out, const ProfileValue& cls) {
    PW_ASSIGN_OR_RETURN(std::string_view text, profile_text(cls, "guid"));
    PW_ASSIGN_OR_RETURN(GuidBytes guid, parse_profile_guid(text));
    PW_ASSIGN_OR_RETURN(std::uint32_t word0, profile_member_u32(cls, "word0"));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* dependencies, profile_array(cls, "dependencies"));
    PW_ASSIGN_OR_RETURN(std::uint32_t word2, profile_member_u32(cls, "word2"));
    PW_ASSIGN_OR_RETURN(std::uint32_t word3, profile_member_u32(cls, "word3"));
    // Each descriptor is 28 bytes; word0 and word2 keep only their low 16 bits, and the count is
    // the length of "dependencies".
    out.guid(guid)
        .u16(static_cast<std::uint16_t>(word0))
        .u32(static_cast<std::uint32_t>(dependencies->size()))
        .u16(static_cast<std::uint16_t>(word2))
        .u32(word3);
    return dependencies;
}

Status put_meta6_contexts(StructWriter& out, const ProfileValue& holder) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* contexts, profile_array(holder, "contexts"));
    // Each context then adds 20 bytes, its parsed GUID and u32 index; a non-GUID text fails.
    out.u16(static_cast<std::uint16_t>(contexts->size()));
    for (const ProfileValue& context : *contexts) {
        PW_ASSIGN_OR_RETURN(std::string_view text, profile_text(context, "guid"));
        PW_ASSIGN_OR_RETURN(GuidBytes guid, parse_profile_guid(text));
        PW_ASSIGN_OR_RETURN(std::uint32_t index, profile_member_u32(context, "index"));
        out.guid(guid).u32(index);
    }
    return Ok{};
}

MetaSection content_section(const StructWriter& content) {
    const Bytes& b = content.bytes();
    MetaSection s;
    // Needs at least four bytes; dependency_section checks this and meta6_section always writes
    // seven or more.
    s.head = load_u32le(b.data());
    s.elements.raw(ByteView(b.data() + 4, b.size() - 4));
    return s;
}

StructWriter begin_meta_header() {
    StructWriter header;
    header.str8(rse::kMetaFormatMark).u16(rse::kMetaVersion);
    return header;
}

void end_meta_header(StructWriter& header, std::string_view name, const GuidBytes& segment_id, std::uint32_t allocator,
                     std::uint32_t flags) {
    put_utf16_counted(header, name);
    // After the name: the segment GUID, the allocator, a zero word, flags, two zero words and the
    // tail byte 2.
    header.guid(segment_id).u32(allocator).u32(0).u32(flags).u32(0).u32(0).u8(kHeaderTailByte);
}

MetaSection reserved_meta_section() {
    MetaSection s;
    s.head = kReservedBlockHead;
    s.elements.zeros(kReservedBlockBytes);
    return s;
}

Result<Bytes> assemble_meta_stream(StructWriter header, const std::array<MetaSection, 11>& sections,
                                   std::uint32_t slots, std::uint16_t roots, std::uint32_t index_count) {
    PW_ASSIGN_OR_RETURN(std::uint32_t header_length, narrow_u32(std::uint64_t{header.size()} + 10));
    StructWriter body;
    // The body head is 14 bytes: slots, roots as u16, bulk index count and header length, which
    // adds 10 to the plain header's size.
    body.u32(slots).u16(roots).u32(index_count).u32(header_length);
    for (std::size_t n = 0; n < sections.size(); ++n) {
        body.u32(sections[n].head).raw(ByteView(sections[n].elements.bytes()));
        // Sections 1 to 10 are each followed by their span, head plus elements, so 8 element bytes
        // give 12; section 11 has none and the terminal GUID follows it.
        if (n + 1 < sections.size()) body.u32(static_cast<std::uint32_t>(sections[n].elements.size() + 4));
    }
    PW_ASSIGN_OR_RETURN(GuidBytes terminal, parse_profile_guid(kMetaTerminalGuid));
    body.guid(terminal);

    // Only the body is compressed; the header stays plain in front of the frame.
    PW_ASSIGN_OR_RETURN(Bytes frame, compress_bulk(ByteView(body.bytes())));
    header.raw(ByteView(frame));
    return header.take();
}

}  // namespace plenwick::write
