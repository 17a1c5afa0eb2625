/*
 * Builds the part document's metadata streams: the database header, revision table, UFRx document,
 * Design Tracking Control set and document attribute table. When the registry holds a title and
 * part number, it also builds the summary and design tracking property sets.
 * write_document_metadata reads the clock once and takes the document and database revision
 * identities from the registry. It keys each stream by its storage path. The revision table draws
 * its protocol entries from the registry's profile and ends with the document's own entry.
 */
#include "write/part/document_metadata.hpp"

#include <array>

#include "assembly/stream_span.hpp"
#include "assembly/ufrx_decoder.hpp"
#include "base/text.hpp"
#include "inspect/document_inventory.hpp"
#include "storage/property/semantic_names.hpp"
#include "storage/property/stream_paths.hpp"
#include "storage/property/strings.hpp"
#include "storage/rse/storage_name.hpp"
#include "write/property_set_writer.hpp"
#include "write/version_tuples.hpp"

namespace plenwick::write {
namespace {

constexpr std::uint32_t kRevisionTableVersion = 3;
constexpr std::uint32_t kBirthFlags = 0x841;
constexpr std::uint16_t kVersionedKind = 0xFFFF;
constexpr std::uint8_t kSelectorCreationSave = 0;
constexpr std::uint8_t kSelectorProtocol = 1;
constexpr std::uint64_t kFiletimeOfUnixEpoch = 116444736000000000ull;

// Narrows with a range check: a word above 0xFFFF fails instead of being truncated.
Result<std::uint16_t> profile_u16(const ProfileValue& value) {
    PW_ASSIGN_OR_RETURN(std::uint32_t word, profile_u32(value));
    if (word > 0xFFFF) return Error(std::string(kProfileIntegerOutsideU16));
    return static_cast<std::uint16_t>(word);
}

// Each element of the array member `key` as a u16.
Status put_u16_members(StructWriter& out, const ProfileValue& versions, std::string_view key) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* elements, profile_array(versions, key));
    for (const ProfileValue& element : *elements) {
        PW_ASSIGN_OR_RETURN(std::uint16_t word, profile_u16(element));
        out.u16(word);
    }
    return Ok{};
}

// Writes the guid, flags and kind, then, for the versioned kind, a selector byte and its version
// lists. Kind 0xFFFF must come with one of the two version modes, and any other kind must use mode
// "none". A mismatch or an unknown mode fails.
Status put_protocol_entry(StructWriter& out, const ProfileValue& item, const GuidBytes& document_id) {
    PW_ASSIGN_OR_RETURN(std::string_view guid_text, profile_text(item, "guid"));
    PW_ASSIGN_OR_RETURN(GuidBytes guid, parse_profile_guid(guid_text));
    // write_revision_table appends the document's own entry last, so a protocol carrying the
    // document id is rejected.
    if (guid == document_id) return Error(std::string(kBirthCollides));
    PW_ASSIGN_OR_RETURN(std::uint32_t flags, profile_member_u32(item, "flags"));
    PW_ASSIGN_OR_RETURN(std::uint32_t kind_word, profile_member_u32(item, "kind"));
    if (kind_word > 0xFFFF) return Error(std::string(kProfileIntegerOutsideU16));
    const auto kind = static_cast<std::uint16_t>(kind_word);
    const ProfileValue* versions = profile_member(item, "versions");
    const ProfileValue null_versions;
    // When `versions` is absent, the mode is read from a default-constructed value.
    const ProfileValue& v = versions ? *versions : null_versions;
    PW_ASSIGN_OR_RETURN(std::string_view mode, profile_text(v, "mode"));
    // The entry header is written before the mode is checked. On an error, the caller returns the
    // error and the partial bytes are dropped.
    out.guid(guid).u32(flags).u16(kind);
    if (mode == "creation_save_versions") {
        if (kind != kVersionedKind) return Error(std::string(kUnexpectedProtocolVersions));
        out.u8(kSelectorCreationSave);
        // The creation list is written before the save list.
        PW_TRY(put_u16_members(out, v, "creation"));
        return put_u16_members(out, v, "save");
    }
    if (mode == "protocol_version") {
        if (kind != kVersionedKind) return Error(std::string(kUnexpectedProtocolVersions));
        out.u8(kSelectorProtocol);
        return put_u16_members(out, v, "protocol");
    }
    if (mode == "none") {
        if (kind == kVersionedKind) return Error(std::string(kMissingProtocolVersions));
        return Ok{};
    }
    return Error(std::string(kUnknownRegistrationMode));
}

// The same filetime stamps both the creation time and the save time.
Bytes database_header(const GuidBytes& document_id, std::uint64_t filetime) {
    StructWriter out;
    out.guid(document_id).u32(inspect::kDatabaseSchema);
    put_version_tuple(out, kCreationVersionTuple);
    out.u64(filetime);
    put_version_tuple(out, kSaveVersionTuple);
    out.u64(filetime);
    out.u32(0);  // the database name: an empty counted text
    return out.take();
}

// A part's /UFRxDoc: the schema and section profile, the save version, the
// database revision and document identities; the rest is fixed content
// that a part's reference decoder does not read.
Bytes ufrx_document(const GuidBytes& document_id, const GuidBytes& database_revision_id) {
    StructWriter out;
    // The section count is written as a u16 ahead of the section words.
    out.u16(assembly::kUfrxProfileSchema).u16(static_cast<std::uint16_t>(assembly::kUfrxProfileSections.size()));
    for (std::uint16_t word : assembly::kUfrxProfileSections) out.u16(word);
    put_version_tuple(out, kSaveVersionTuple);           // 58
    out.zeros(24).u32(0).zeros(32);                      // 66, 90, 94
    out.guid(database_revision_id).u32(0x8000);          // 126, 142
    out.guid(document_id).u32(0).u16(0);                 // 146, 162, 166
    out.u32(1).u32(2).zeros(16);                         // 168, 176
    out.u16(2).u16(0).u32(0).u16(2).u16(0);              // 192, 196, 200
    out.u32(2).u32(0).u16(0).u16(1).zeros(40);           // 204, 212, 216
    out.u32(1).u8(0).u32(0).u16(2).u16(0).u32(0).u32(0); // 256 .. 269
    out.zeros(77);                                       // 277: three version groups, set below
    out.zeros(12).u8(0).u32(0).u8(0).zeros(12);          // 354, 366, 367, 371, 372
    out.u32(28).u8(4).u32(0).u16(15).u16(16);            // 384, 388, 389, 393
    out.u8(17).zeros(32).u8(18).zeros(16).u8(19).zeros(32).u8(21).zeros(449);  // 397 .. 929
    Bytes bytes = out.take();
    // The three version groups sit inside the 77 zero bytes that begin at 277. Adding 2 to 288,
    // 304 and 336 places the save tuple's second element at 290, 306 and 338, all before 354,
    // where the next fields begin.
    for (std::size_t at : {288u, 304u, 336u}) store_u16le(bytes.data() + at + 2, kSaveVersionTuple[1]);
    return bytes;
}

// The Design Tracking Control set: code page, locale, property 14, the set
// name and a dictionary naming property 255.
Result<Bytes> tracking_control_set() {
    constexpr std::uint32_t kLocalePid = 0x80000000u;
    // The size and count take 8 bytes and the five 8-byte id/offset pairs take 40, making 48; the
    // eight zero bytes bring it to 56.
    constexpr std::uint32_t kValuesAt = 56;  // after the id/offset table and eight zero bytes
    struct Value {
        std::uint32_t pid;
        Bytes bytes;
    };
    // Each text value is its type word followed by the counted, NUL-terminated UTF-16 text.
    auto typed_text = [&](std::string_view text) {
        StructWriter v;
        v.u32(kVtLpwstr).raw(ByteView(encode_utf16_terminated(text)));
        return v.take();
    };
    StructWriter code_page, locale, dictionary;
    code_page.u32(kVtI2).u16(property::kCodePageUtf16).u16(0);
    locale.u32(kVtUi4).u32(1033);
    // The dictionary value holds a single entry that maps id 255 to its name.
    dictionary.u32(1).u32(255).raw(ByteView(encode_utf16_terminated("Property Set Name")));
    std::array<Value, 5> values{Value{1, code_page.take()}, Value{kLocalePid, locale.take()},
                                Value{14, typed_text("1")}, Value{255, typed_text("Design Tracking Control")},
                                Value{0, dictionary.take()}};
    // Pads each value up to a multiple of 4, so a 10-byte value becomes 12 via (10 + 3) / 4 * 4.
    // The offsets and the size below depend on these padded lengths.
    for (Value& value : values) value.bytes.resize((value.bytes.size() + 3) / 4 * 4, 0);

    StructWriter section;
    // The section size counts the 56 bytes of header and table plus every padded value.
    std::uint32_t size = kValuesAt;
    for (const Value& value : values) size += static_cast<std::uint32_t>(value.bytes.size());
    section.u32(size).u32(static_cast<std::uint32_t>(values.size()));
    std::uint32_t offset = kValuesAt;
    // Offsets are measured from the section start and follow the values' order, which is also the
    // order the values are written after the zero bytes.
    for (const Value& value : values) {
        section.u32(value.pid).u32(offset);
        offset += static_cast<std::uint32_t>(value.bytes.size());
    }
    section.zeros(8);
    for (const Value& value : values) section.raw(ByteView(value.bytes));

    return property_set_stream_of(property::kTrackingControlFmtid, ByteView(section.bytes()));
}

// A part's document attribute table: thirteen rows whose values are a zero
// byte or a zero u32.
Result<Bytes> database_interfaces() {
    constexpr std::string_view kDerived = "0c9e7e18-4f8b-54c8-2ec6-369eb6e1956e";
    // In each row, the first number is the width of the field the name is padded to, and the
    // second is the count of zero value bytes. LicenseType's 11 characters are padded out to 18.
    constexpr AttributeRow kRows[] = {
        {kInterfacesRow, "HasInterfaces", 13, 1},
        {kPatientsRow, "DocumentHasPatients", 19, 1},
        {kDerived, "DerivedAssembly", 15, 1},
        {kDerived, "DerivedPart", 11, 1},
        {kDerived, "DerivedAlias", 12, 1},
        {kDerived, "Holes", 5, 4},
        {kDerived, "Patterns", 8, 4},
        {kDerived, "Threads", 7, 1},
        {kDerived, "BreakLinkMember", 15, 1},
        {kHealthRow, "Desel", 5, 1},
        {kHealthRow, "Sick", 4, 1},
        {kHealthRow, "HasCrossPartRefs", 16, 1},
        {kLicenseRow, "LicenseType", 18, 4},  // stored padded with zeros
    };
    return write_attribute_table(kRows);
}

}  // namespace

// Writes a head GUID and a u16 of 1, then each row, then a tail GUID. A row is its GUID, its name
// in a field of name_length bytes, and value_length zero bytes. Any GUID text that does not parse
// fails the whole table.
Result<Bytes> write_attribute_table(std::span<const AttributeRow> rows) {
    StructWriter out;
    PW_ASSIGN_OR_RETURN(GuidBytes head, parse_profile_guid("74e51a55-4b2f-5e18-2b5f-2ba095d9e9f7"));
    out.guid(head).u16(1);
    for (const AttributeRow& row : rows) {
        PW_ASSIGN_OR_RETURN(GuidBytes guid, parse_profile_guid(row.guid));
        // The name is followed by zeros up to name_length; "Desel", with length 5, gets none.
        out.guid(guid).u32(row.name_length).raw(row.name).zeros(row.name_length - row.name.size());
        out.u32(row.value_length).zeros(row.value_length);
    }
    PW_ASSIGN_OR_RETURN(GuidBytes tail, parse_profile_guid("11e46e2b-452e-ba86-fdbe-889e85cdb5a3"));
    out.guid(tail);
    return out.take();
}

Result<std::uint64_t> filetime_of(std::chrono::system_clock::time_point when) {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    // Time points before the Unix epoch give a negative count and are rejected.
    if (since_epoch < 0) return Error(std::string(kClockBeforeEpoch));
    // FILETIME counts 100-nanosecond ticks from 1601, so the nanoseconds are divided by 100 and
    // the epoch's tick count is added. Integer division drops any sub-tick remainder.
    return static_cast<std::uint64_t>(since_epoch) / 100 + kFiletimeOfUnixEpoch;
}

Bytes encode_utf16_terminated(std::string_view text) {
    StructWriter out;
    put_utf16_counted(out, text);
    // The u32 at offset 0 is rewritten to the number of UTF-16 units plus one for the terminator
    // written next. For "ab", the writer holds 8 bytes at this point, so the count becomes (8 - 4)
    // / 2 + 1 = 3.
    out.patch_u32(0, static_cast<std::uint32_t>((out.size() - 4) / 2 + 1));
    out.u16(0);
    return out.take();
}

Result<Bytes> write_revision_table(const ProfileValue& profile, const GuidBytes& document_id) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* protocols, profile_array(profile, "protocols"));
    StructWriter out;
    // The entry count is one more than the number of profile protocols, to cover the document's
    // own entry appended after them.
    out.u32(kRevisionTableVersion).u32(static_cast<std::uint32_t>(protocols->size() + 1));
    for (const ProfileValue& item : *protocols) PW_TRY(put_protocol_entry(out, item, document_id));
    // The document's own entry always uses the versioned kind, with the creation and save version
    // tuples.
    out.guid(document_id).u32(kBirthFlags).u16(kVersionedKind).u8(kSelectorCreationSave);
    put_version_tuple(out, kCreationVersionTuple);
    put_version_tuple(out, kSaveVersionTuple);
    return out.take();
}

Result<OutputStreams> write_document_metadata(const ProfileRegistry& registry, const WallClock& clock) {
    // A clock reading before the Unix epoch fails the whole metadata write.
    PW_ASSIGN_OR_RETURN(std::uint64_t filetime, filetime_of(clock()));
    Bytes header = database_header(registry.document_id, filetime);
    PW_ASSIGN_OR_RETURN(Bytes revisions, write_revision_table(registry.profile, registry.document_id));
    Bytes ufrx = ufrx_document(registry.document_id, registry.database_revision_id);
    PW_ASSIGN_OR_RETURN(Bytes control, tracking_control_set());
    PW_ASSIGN_OR_RETURN(Bytes interfaces, database_interfaces());

    OutputStreams streams;
    streams.emplace(rse::kDatabaseHeaderPath, std::move(header));
    streams.emplace(rse::kRevisionTablePath, std::move(revisions));
    streams.emplace(assembly::kUfrxStreamPath, std::move(ufrx));
    streams.emplace(property::kTrackingControlPath, std::move(control));
    streams.emplace(rse::kDatabaseInterfacesPath, std::move(interfaces));
    // The summary and design tracking streams are written only when metadata is present; otherwise
    // neither stream exists.
    if (registry.document_metadata) {
        const auto& [title, part_number] = *registry.document_metadata;
        PW_ASSIGN_OR_RETURN(Bytes summary,
                            write_property_set_stream(property::kSummaryInformationFmtid, property::kTitlePid, title,
                                                      "Summary Information"));
        streams.emplace(property::kSummaryInformationPath, std::move(summary));
        PW_ASSIGN_OR_RETURN(Bytes tracking,
                            write_property_set_stream(property::kDesignTrackingFmtid, property::kPartNumberPid,
                                                      part_number, "Design Tracking Properties"));
        streams.emplace(property::kTrackingPropertiesPath, std::move(tracking));
    }
    return streams;
}

}  // namespace plenwick::write
