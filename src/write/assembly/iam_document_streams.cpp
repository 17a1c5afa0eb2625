/*
 * Encodes the allocation and plan into the assembly's named output streams. encode_assembly_wire
 * drives the work: it encodes record payloads from the allocation's graph, then the database
 * header, revision table, segment registry, tracking-control property set, document flags and
 * reference stream. Next it writes a meta and a bulk stream per owner table, and last the
 * part-number property stream. The allocation's tables supply the owner tables and the registry's
 * class and context lists, while the plan supplies every GUID, with segment names resolved through
 * find_iam_segment.
 */
#include "write/assembly/iam_document_streams.hpp"

#include <array>
#include <fmt/format.h>

#include "assembly/stream_span.hpp"
#include "base/guid.hpp"
#include "inspect/document_inventory.hpp"
#include "storage/property/semantic_names.hpp"
#include "storage/property/stream_paths.hpp"
#include "storage/property/strings.hpp"
#include "storage/rse/storage_name.hpp"
#include "write/assembly/assembly_allocation.hpp"
#include "write/assembly/iam_meta_stream.hpp"
#include "write/assembly/iam_records.hpp"
#include "write/part/document_metadata.hpp"
#include "write/property_set_writer.hpp"
#include "write/version_tuples.hpp"

namespace plenwick::write {
namespace {

constexpr std::uint32_t kSegmentCount = 8;
constexpr std::uint32_t kRegistryTailWord = 2064;
constexpr std::uint32_t kBirthFlags = 2064;
constexpr std::uint32_t kVtClsid = 72;

// Counts the nodes in object slot k; a node whose slot is missing or not an unsigned number is not
// counted.
std::uint32_t count_slot(const ProfileValue::array_t& nodes, std::uint64_t k) {
    std::uint32_t n = 0;
    for (const ProfileValue& node : nodes) {
        const ProfileValue& slot = member_or_null(node, "object_slot");
        if (slot.is_number_unsigned() && slot.get<std::uint64_t>() == k) ++n;
    }
    return n;
}

// Returns the index of the first entry equal to value; the registry writes that index in place of
// the class or context itself.
Result<std::uint16_t> position_in(const ProfileValue& tables, std::string_view list, const ProfileValue& value) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* entries, profile_array(tables, list));
    for (std::size_t i = 0; i < entries->size(); ++i)
        if ((*entries)[i] == value) return static_cast<std::uint16_t>(i);
    return Error(std::string(kUnregisteredIamEndpoint));
}

// Writes a u32 entry count followed by each entry as a GUID, failing on any entry that is not a
// string or does not parse.
Status put_guid_list(StructWriter& out, const ProfileValue& tables, std::string_view key) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* list, profile_array(tables, key));
    out.u32(static_cast<std::uint32_t>(list->size()));
    for (const ProfileValue& entry : *list) {
        if (!entry.is_string()) return Error(std::string(kInvalidGuidText));
        PW_ASSIGN_OR_RETURN(GuidBytes g, parse_profile_guid(entry.get_ref<const std::string&>()));
        out.guid(g);
    }
    return Ok{};
}

// The stored bytes b0 b1 b2 b3 b6 b7 b4 b5 b11 b10 b9 b8 b15 b14 b13 b12.
GuidBytes word_order(const GuidBytes& b) {
    // Swaps the two middle two-byte groups and reverses the byte order within each of the last two
    // four-byte groups.
    return {b[0], b[1], b[2], b[3], b[6], b[7], b[4], b[5], b[11], b[10], b[9], b[8], b[15], b[14], b[13], b[12]};
}

Bytes padded(Bytes value) {
    // Rounds up to a multiple of four with zero bytes: 5 bytes become 8, and 8 stay 8.
    value.resize((value.size() + 3) / 4 * 4, 0);
    return value;
}

}  // namespace

// Layout: a leading word; then, per owner table, a header, one entry per object owner and one per
// node; finally the tail word and the class and context GUID lists. Each header holds the name,
// segment GUID, creation revision GUID, owner count, state words, kind, type words and save
// version.
Result<Bytes> encode_iam_registry(const ProfileValue& tables, const AssemblyPlan& plan) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* owners, profile_array(tables, "owners"));
    StructWriter out;
    out.u32(kSegmentCount);
    // The plan's creation revision id appears as the database GUID in every table header and owner
    // entry.
    PW_ASSIGN_OR_RETURN(GuidBytes database, parse_profile_guid(plan.creation_revision_id));
    for (const ProfileValue& table : *owners) {
        PW_ASSIGN_OR_RETURN(std::string_view name, profile_text(table, "name"));
        PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* object_owners, profile_array(table, "object_owners"));
        PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* nodes, profile_array(table, "nodes"));
        put_utf16_counted(out, name);
        PW_ASSIGN_OR_RETURN(GuidBytes segment, find_iam_segment(plan.segments, name));
        // The segment GUID is looked up by the table's name among the plan's segments, so a name
        // with no segment fails here.
        out.guid(segment).guid(database).u32(0).u32(static_cast<std::uint32_t>(object_owners->size()));
        PW_TRY(encode_profile_words(out, member_or_null(table, "registry_state")));
        PW_ASSIGN_OR_RETURN(std::string_view kind, profile_text(table, "kind"));
        put_utf16_counted(out, kind);
        PW_TRY(encode_profile_words(out, member_or_null(table, "type_words")));
        put_version_tuple(out, kSaveVersionTuple);
        // Flag word: 1 when the table has no object owners, otherwise 0.
        out.u32(object_owners->empty() ? 1 : 0);
        for (std::size_t k = 0; k < object_owners->size(); ++k) {
            const ProfileValue& owner = (*object_owners)[k];
            if (!owner.is_string()) return Error(std::string(kMissingIamSegment));
            out.guid(database).u32(0).u8(0).u32(0);
            PW_ASSIGN_OR_RETURN(GuidBytes owner_segment, find_iam_segment(plan.segments, owner.get_ref<const std::string&>()));
            // Each owner entry carries the number of nodes that use its slot k.
            out.guid(owner_segment).u32(count_slot(*nodes, k));
            // Only the last owner entry carries nodes.size() + 1: with two owners and three nodes
            // the words are 0 and 4.
            out.u32(k + 1 == object_owners->size() ? static_cast<std::uint32_t>(nodes->size() + 1) : 0);
        }
        for (const ProfileValue& node : *nodes) {
            PW_ASSIGN_OR_RETURN(std::uint32_t slot, profile_member_u32(node, "object_slot"));
            PW_ASSIGN_OR_RETURN(std::uint32_t interface, profile_member_u32(node, "interface"));
            // Slot goes in the high 16 bits and interface in the low: slot 2 with interface 5
            // gives 0x00020005.
            out.u32(slot << 16 | interface);
            // Class and context are written as positions in the registry lists and fail with
            // kUnregisteredIamEndpoint when absent.
            PW_ASSIGN_OR_RETURN(std::uint16_t cls, position_in(tables, "registry_classes", member_or_null(node, "class")));
            PW_ASSIGN_OR_RETURN(std::uint16_t context,
                                position_in(tables, "registry_contexts", member_or_null(node, "context")));
            PW_ASSIGN_OR_RETURN(std::uint32_t key, profile_member_u32(node, "key"));
            // The key is written in 16 bits after the fixed zero fields.
            out.u16(cls).u16(context).u64(0).u32(0).u16(static_cast<std::uint16_t>(key));
        }
    }
    out.u32(kRegistryTailWord);
    // These lists come after all tables, and the positions written for nodes index into them.
    PW_TRY(put_guid_list(out, tables, "registry_classes"));
    PW_TRY(put_guid_list(out, tables, "registry_contexts"));
    return out.take();
}

Result<Bytes> encode_iam_database_header(const AssemblyPlan& plan) {
    PW_ASSIGN_OR_RETURN(GuidBytes document, parse_profile_guid(plan.document_id));
    StructWriter out;
    // Document GUID and schema word, creation version, a zero u64, save version, then zero fields.
    out.guid(document).u32(inspect::kDatabaseSchema);
    put_version_tuple(out, kCreationVersionTuple);
    out.u64(0);
    put_version_tuple(out, kSaveVersionTuple);
    out.u64(0).u32(0);
    return out.take();
}

Result<Bytes> encode_iam_revision_table(const AssemblyPlan& plan) {
    StructWriter out;
    out.u32(3).u32(9);
    // One entry per segment role in table order, keyed by the role's reserved context rather than
    // by the plan's segment id.
    for (std::size_t i = 0; i < kIamSegmentRoles.size(); ++i) {
        PW_ASSIGN_OR_RETURN(GuidBytes g, parse_profile_guid(kIamSegmentRoles[i].reserved_context));
        out.guid(g).u32(0);
        // The first and last roles carry a 0xFFFF marker, a flag byte 1 and their own version
        // tuple; the six roles in between carry only a zero u16.
        if (i == 0) {
            out.u16(0xFFFF).u8(1);
            put_version_tuple(out, {0, 16384, 0, 0});
        } else if (i == 7) {
            out.u16(0xFFFF).u8(1);
            put_version_tuple(out, {0, 16400, 9000, 6800});
        } else {
            out.u16(0);
        }
    }
    PW_ASSIGN_OR_RETURN(GuidBytes database, parse_profile_guid(plan.creation_revision_id));
    // The closing entry is the plan's creation revision, with the birth flags and both version
    // tuples.
    out.guid(database).u32(kBirthFlags).u16(0xFFFF).u8(0);
    put_version_tuple(out, kCreationVersionTuple);
    put_version_tuple(out, kSaveVersionTuple);
    return out.take();
}

Result<Bytes> encode_iam_tracking_control(const AssemblyPlan& plan) {
    PW_ASSIGN_OR_RETURN(GuidBytes revision, parse_profile_guid(plan.creation_revision_id));
    PW_ASSIGN_OR_RETURN(GuidBytes document, parse_profile_guid(plan.document_id));
    // A VT_CLSID property value: the type word, then the GUID reordered by word_order.
    auto clsid_value = [](const GuidBytes& g) {
        StructWriter v;
        v.u32(kVtClsid).guid(word_order(g));
        return v.take();
    };
    StructWriter code_page, locale, dictionary;
    code_page.u32(kVtI2).u16(property::kCodePageUtf16).u16(0);
    locale.u32(kVtUi4).u32(1033);
    // A dictionary with one entry: property 255, named by 18 UTF-16 units, which are the 17
    // characters of "Property Set Name" plus the terminating zero written below.
    dictionary.u32(1).u32(255).u32(18);
    // Each ASCII character widens to one UTF-16 unit.
    for (char c : std::string_view("Property Set Name")) dictionary.u16(static_cast<std::uint16_t>(c));
    dictionary.u16(0);
    // Property 0 holds the dictionary, 1 the code page and 0x80000000 the locale, as the OLE
    // property set format reserves them; this list's order is the order of values in the data
    // area.
    const std::vector<std::pair<std::uint32_t, Bytes>> values = {
        {1, code_page.take()},
        {0x80000000u, locale.take()},
        {14, padded(encode_unterminated_lpwstr_value("1"))},
        {18, clsid_value(revision)},
        {21, clsid_value(document)},
        {255, padded(encode_unterminated_lpwstr_value("Design Tracking Control"))},
        {0, padded(dictionary.take())},
    };
    StructWriter table, data;
    for (const auto& [pid, value] : values) {
        // Offsets count from the section start. An 8-byte size and count, seven 8-byte table
        // entries and 8 zero bytes make 72, so the code page value sits at 72, the locale at 80
        // and property 14 at 88.
        table.u32(pid).u32(static_cast<std::uint32_t>(72 + data.size()));
        data.raw(ByteView(value));
    }
    StructWriter section;
    // The section size is the same 72 bytes of header and table plus all the value bytes.
    section.u32(static_cast<std::uint32_t>(72 + data.size())).u32(static_cast<std::uint32_t>(values.size()));
    section.raw(ByteView(table.bytes())).zeros(8).raw(ByteView(data.bytes()));
    return property_set_stream_of(property::kTrackingControlFmtid, ByteView(section.bytes()));
}

Result<Bytes> encode_document_flags() {
    constexpr AttributeRow kRows[] = {
        {kInterfacesRow, "HasInterfaces", 13, 1},
        {kPatientsRow, "DocumentHasPatients", 19, 1},
        {"7529e419-4454-3fee-ceb7-b98e746d29fb", "ActiveFeatureGroupGUID", 22, 16},
        {kHealthRow, "Desel", 5, 1},
        {kHealthRow, "Sick", 4, 1},
        {kHealthRow, "HasCrossPartRefs", 16, 1},
        {kLicenseRow, "LicenseType", 19, 4},
    };
    return write_attribute_table(kRows);
}

Result<Bytes> encode_iam_ufrx(const ProfileValue& fields, const AssemblyPlan& plan) {
    // Each profile field is resolved to a value by its policy and then encoded by its kind, in the
    // profile's field order.
    if (!fields.is_array()) return Error("missing profile array ufrx_fields");
    StructWriter out;
    for (const ProfileValue& field : fields) {
        PW_ASSIGN_OR_RETURN(std::string_view policy, profile_text(field, "policy"));
        ProfileValue value;
        if (policy == "fixed") {
            value = member_or_null(field, "value");
        } else if (policy == "part-path") {
            // reference_index is 0-based into the plan's definitions, unlike the 1-based reference
            // ids; an index past the end counts as a profile defect, not an input error.
            PW_ASSIGN_OR_RETURN(std::uint32_t index, profile_member_u32(field, "reference_index"));
            if (index >= plan.definitions.size()) return Error(std::string(kBrokenAssemblyProfile));
            value = plan.definitions[index].part.relative_path;
        } else if (policy == "document-state") {
            PW_ASSIGN_OR_RETURN(std::string_view role, profile_text(field, "state_role"));
            // A name-based UUID built from the document id and the role, so the same plan always
            // yields the same text; an empty result is reported as invalid GUID text.
            const std::optional<std::string> text = uuid_v5_text(plan.document_id, role);
            if (!text) return Error(std::string(kInvalidGuidText));
            value = *text;
        } else if (policy == "document_id") {
            value = plan.document_id;
        } else if (policy == "revision_id") {
            value = plan.creation_revision_id;
        } else {
            // An unknown policy fails the whole stream instead of being skipped.
            return Error(std::string(kUnknownUfrxPolicy));
        }
        PW_ASSIGN_OR_RETURN(std::string_view kind, profile_text(field, "kind"));
        PW_TRY(encode_u48_field(out, kind, value));
    }
    return out.take();
}

Result<OutputStreams> encode_assembly_wire(const ProfileValue& allocation, const AssemblyPlan& plan) {
    // Record payloads are encoded first because the per-segment streams below consume them.
    PW_ASSIGN_OR_RETURN(SegmentPayloads payloads, encode_iam_records(member_or_null(allocation, "graph"), plan));
    OutputStreams streams;
    PW_ASSIGN_OR_RETURN(streams[std::string(rse::kDatabaseHeaderPath)], encode_iam_database_header(plan));
    PW_ASSIGN_OR_RETURN(streams[std::string(rse::kRevisionTablePath)], encode_iam_revision_table(plan));
    // tables feeds both the registry here and the owner list that drives the segment loop.
    const ProfileValue& tables = member_or_null(allocation, "tables");
    PW_ASSIGN_OR_RETURN(streams[std::string(rse::kSegmentRegistryPath)], encode_iam_registry(tables, plan));
    PW_ASSIGN_OR_RETURN(streams[std::string(property::kTrackingControlPath)], encode_iam_tracking_control(plan));
    PW_ASSIGN_OR_RETURN(streams[std::string(rse::kDatabaseInterfacesPath)], encode_document_flags());
    PW_ASSIGN_OR_RETURN(streams[std::string(assembly::kUfrxStreamPath)],
                        encode_iam_ufrx(member_or_null(allocation, "ufrx_fields"), plan));

    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* owners, profile_array(tables, "owners"));
    for (std::size_t k = 0; k < owners->size(); ++k) {
        const ProfileValue& table = (*owners)[k];
        PW_ASSIGN_OR_RETURN(std::string_view name, profile_text(table, "name"));
        PW_ASSIGN_OR_RETURN(GuidBytes segment, find_iam_segment(plan.segments, name));
        // Both streams of a segment share a storage name derived from the segment's plan GUID.
        const std::string storage = rse::guid_storage_name(segment);
        auto found = payloads.find(name);
        const std::vector<Bytes> none;
        // A segment without payloads is encoded with an empty list instead of failing.
        const std::vector<Bytes>& list = found == payloads.end() ? none : found->second;
        PW_ASSIGN_OR_RETURN(streams[rse::meta_stream_path(storage)], encode_iam_segment(table, plan, k, list));
        // The segment's records are the graph's owners entry under the same table name; a table
        // without such an entry fails.
        PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* records,
                            profile_array(member_or_null(member_or_null(allocation, "graph"), "owners"), name));
        PW_ASSIGN_OR_RETURN(streams[rse::bulk_stream_path(storage)], encode_iam_bulk_stream(table, *records, list));
    }
    // Six streams are set above, plus a meta and a bulk stream per owner table, so 22 holds only
    // for eight owner tables whose paths do not repeat; the part-number stream is added afterwards
    // and is not in this count.
    if (streams.size() != 22) return Error(std::string(kIamStreamCensus));
    PW_ASSIGN_OR_RETURN(streams[std::string(property::kTrackingPropertiesPath)],
                        write_property_set_stream(property::kDesignTrackingFmtid, property::kPartNumberPid,
                                                  plan.part_number, "Design Tracking Properties"));
    return streams;
}

}  // namespace plenwick::write
