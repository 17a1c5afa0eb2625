/*
 * Decodes the /UFRxDoc stream in one forward pass with a StructReader, filling a UfrxDocument as
 * each region is read. run reads the header and stops there for parts. Assemblies go on through
 * representations, model states, references, embedded references and occurrences, in stream order.
 * Every counted list is read against one shared ListBudget and then spent from it. Bytes that are
 * not kept are skipped by exact counts or checked against fixed values. References and occurrences
 * record the byte spans they came from.
 */
#include "assembly/ufrx_decoder.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "assembly/expect_value.hpp"
#include "base/hex.hpp"

namespace plenwick::assembly {

namespace {

// Error texts that carry the offending value in hex.
constexpr const char* kUnsupportedReferenceFlags = "unsupported reference flags {:#x}";
constexpr const char* kUnsupportedPropertyTag = "unsupported occurrence property tag {:#x}";
constexpr const char* kUnsupportedExportTag = "unsupported occurrence export tag {:#x}";

// The header's section count is refused above this before any section word is read.
constexpr std::uint16_t kMaxSections = 256;
// Bounds the occurrence title marker, which is read as a count.
constexpr std::uint64_t kTitleMarkerCap = 65536;
constexpr std::uint16_t kOccurrenceMarker = 8320;
// Up to 8 zero words may precede the occurrence marker; a ninth zero word is an error.
constexpr int kMaxPaddingWords = 8;

// The only tags admitted inside export blocks. Each of them also has a kind in kTagKinds.
constexpr std::uint8_t kExportTags[] = {7, 18, 22, 23, 24, 25, 35, 36, 37, 42};

enum class ValueKind { none, string, byte, integer, bytes16 };

// The value kind of each tag below 64; tags outside the table have none.
constexpr std::array<ValueKind, 64> kTagKinds = [] {
    std::array<ValueKind, 64> kinds{};
    for (int t : {5, 30}) kinds[t] = ValueKind::string;
    for (int t : {7, 13, 15, 16, 29}) kinds[t] = ValueKind::byte;
    kinds[25] = ValueKind::integer;
    for (int t : {2, 3, 17, 18, 19, 21, 22, 23, 24, 28, 31, 32, 34, 35, 36, 37, 42, 43, 44, 45, 46})
        kinds[t] = ValueKind::bytes16;
    return kinds;
}();

// Tags of 64 and above have no kind, so read_occurrence_property rejects them.
ValueKind kind_of_tag(std::uint8_t tag) { return tag < kTagKinds.size() ? kTagKinds[tag] : ValueKind::none; }

// The list budget shared by every counted list of the stream.
class ListBudget {
public:
    // Starts at the smaller of the two limits, and every count in the stream draws on it.
    explicit ListBudget(const Limits& limits) : left_(std::min(limits.max_records, limits.max_property_items)) {}
    // Reading only checks a count against what is left and does not spend it. Callers spend
    // afterwards, some before their list's loop and some after it, in which case nested counts are
    // read against the larger remainder.
    Result<std::uint32_t> read_count(StructReader& r) const { return r.read_count(left_); }
    void spend(std::uint64_t n) { left_ -= n; }  // n was read against left_, so never more

private:
    std::uint64_t left_;
};

// Keeps the reader, the form, the budget and the target document. Each private method reads one
// region of the stream, and any failure propagates through PW_TRY, leaving `doc_` filled up to
// that point.
class Decoder {
public:
    Decoder(StructReader& r, UfrxForm form, const Limits& limits, UfrxDocument& doc)
        : r_(r), form_(form), budget_(limits), doc_(doc) {}

    Status run() {
        // Set first, so any error below leaves the status unavailable.
        doc_.status = UfrxStatus::unavailable;
        PW_TRY(header());
        // A part's stream is read only through the header, and it is marked identity_only.
        if (form_ == UfrxForm::part) {
            doc_.status = UfrxStatus::identity_only;
            return Ok{};
        }
        PW_TRY(representations());
        PW_TRY(model_states());
        PW_TRY(references());
        PW_TRY(embedded_and_occurrences());
        doc_.status = UfrxStatus::decoded_subset;
        return Ok{};
    }

private:
    Status header();
    Status representations();
    Status model_states();
    Status model_state();
    Status references();
    Status reference();
    Status embedded_and_occurrences();
    Status occurrence();
    Status padding_and_marker();
    Status properties(UfrxOccurrence& occ);
    Status property_section(UfrxOccurrence& occ, std::uint8_t section_index);
    Status property(UfrxOccurrence& occ, std::uint8_t section_index, std::uint32_t section_header);
    Status exports(UfrxOccurrence& occ);
    Status terminal_group(UfrxOccurrence& occ);
    Status export_blocks();
    Status export_entry();
    Status expect_u32(std::uint32_t required) { return assembly::expect_u32(r_, required); }
    Status expect_u16(std::uint16_t required) { return assembly::expect_u16(r_, required); }
    Status expect_u8(std::uint8_t required) { return assembly::expect_u8(r_, required); }
    Status skip_text16();

    StructReader& r_;
    UfrxForm form_;
    ListBudget budget_;
    UfrxDocument& doc_;
};

// Reads the text only to advance the cursor, keeping any read error.
Status Decoder::skip_text16() {
    auto text = r_.read_str16();
    if (!text) return std::move(text).take_error();
    return Ok{};
}

// The section words are stored before they are compared with the profile, so a mismatch still
// leaves them in the document.
Status Decoder::header() {
    PW_ASSIGN_OR_RETURN(std::uint16_t schema, r_.read_u16());
    doc_.schema = schema;
    PW_ASSIGN_OR_RETURN(std::uint16_t count, r_.read_u16());
    if (count > kMaxSections) return Error(std::string(kUfrxSectionCountLimit));
    for (std::uint16_t i = 0; i < count; ++i) {
        PW_ASSIGN_OR_RETURN(std::uint16_t word, r_.read_u16());
        doc_.sections.push_back(word);
    }
    if (schema != kUfrxProfileSchema || !std::ranges::equal(doc_.sections, kUfrxProfileSections))
        return Error(std::string(kUfrxUnsupportedProfile));

    // The 8-byte save version is kept whole, and its byte at index 2 must be the document major.
    PW_ASSIGN_OR_RETURN(ByteView version, r_.take_bytes(8));
    doc_.save_version.emplace();
    std::ranges::copy(version, doc_.save_version->begin());
    PW_TRY(expect_value(version[2], kUfrxDocumentMajor));
    PW_TRY(r_.skip_bytes(24));  // save file time, creation version and file time
    PW_TRY(skip_text16());      // template text
    PW_TRY(r_.skip_bytes(32));  // legacy and initial versions and file times
    PW_ASSIGN_OR_RETURN(GuidBytes revision, r_.read_guid_bytes());
    doc_.database_revision_id = format_guid(revision);
    PW_TRY(r_.skip_bytes(4));  // identity word
    PW_ASSIGN_OR_RETURN(GuidBytes document, r_.read_guid_bytes());
    doc_.document_id = format_guid(document);
    PW_ASSIGN_OR_RETURN(std::string filename, r_.read_str16());
    doc_.original_filename = std::move(filename);
    PW_TRY(r_.skip_bytes(2));  // prefix_final
    return Ok{};
}

// Two counted lists are skipped, each spent before its loop. Representation entries are 4 bytes, a
// text and 2 bytes; state entries are two texts.
Status Decoder::representations() {
    PW_ASSIGN_OR_RETURN(std::uint32_t entries, budget_.read_count(r_));
    budget_.spend(entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
        PW_TRY(r_.skip_bytes(4));
        PW_TRY(skip_text16());
        PW_TRY(r_.skip_bytes(2));
    }
    PW_ASSIGN_OR_RETURN(std::uint32_t states, budget_.read_count(r_));
    budget_.spend(states);
    for (std::uint32_t i = 0; i < states; ++i) {
        PW_TRY(skip_text16());
        PW_TRY(skip_text16());
    }
    PW_TRY(r_.skip_bytes(4));
    PW_TRY(r_.skip_bytes(2));
    if (form_ == UfrxForm::assembly) {
        PW_ASSIGN_OR_RETURN(std::string first, r_.read_str16());
        PW_ASSIGN_OR_RETURN(std::string second, r_.read_str16());
        doc_.active_representation.emplace(std::move(first), std::move(second));
    }
    PW_TRY(r_.skip_bytes(4));  // representation mode
    PW_ASSIGN_OR_RETURN(std::string secondary, r_.read_str16());
    doc_.secondary_representation = std::move(secondary);
    PW_TRY(r_.skip_bytes(4));  // representation generation
    // Fixed words are checked for their exact values rather than skipped.
    PW_TRY(expect_u32(2));
    PW_TRY(r_.skip_bytes(4));  // representation placement count
    PW_TRY(r_.skip_bytes(2));
    PW_TRY(expect_u16(1));
    return r_.skip_bytes(40);  // two u32 and two class GUIDs
}

Status Decoder::model_states() {
    PW_ASSIGN_OR_RETURN(std::uint32_t count, budget_.read_count(r_));
    budget_.spend(count);
    for (std::uint32_t i = 0; i < count; ++i) PW_TRY(model_state());
    return Ok{};
}

// Keeps each state's name and the span of its whole record. The nested entry count is read against
// the budget before that count is spent, and a fixed 81-byte tail closes the record.
Status Decoder::model_state() {
    const std::uint64_t start = r_.pos();
    PW_TRY(r_.skip_bytes(1));  // model state flag
    PW_ASSIGN_OR_RETURN(std::string name, r_.read_str16());
    doc_.model_states.push_back(std::move(name));
    PW_TRY(r_.skip_bytes(8));
    PW_ASSIGN_OR_RETURN(std::uint32_t entries, budget_.read_count(r_));
    for (std::uint32_t i = 0; i < entries; ++i) {
        PW_TRY(skip_text16());
        PW_TRY(r_.skip_bytes(5));
        PW_TRY(skip_text16());
        PW_TRY(r_.skip_bytes(2));
    }
    budget_.spend(entries);
    PW_TRY(r_.skip_bytes(81));
    doc_.model_state_records.push_back({start, r_.pos()});
    return Ok{};
}

Status Decoder::references() {
    PW_ASSIGN_OR_RETURN(std::uint32_t count, budget_.read_count(r_));
    // Stored as read, before any reference is decoded, so it can differ from the number of
    // references listed if a later one fails.
    doc_.reference_count = count;
    PW_TRY(skip_text16());     // reference table name
    PW_TRY(r_.skip_bytes(4));  // reference table state
    budget_.spend(count);
    for (std::uint32_t i = 0; i < count; ++i) PW_TRY(reference());
    return Ok{};
}

Status Decoder::reference() {
    UfrxReference ref;
    const std::uint64_t start = r_.pos();
    PW_ASSIGN_OR_RETURN(ref.path, r_.read_str16());
    PW_ASSIGN_OR_RETURN(std::uint32_t library, r_.read_u32());
    ref.library_id = static_cast<std::int32_t>(library);
    PW_ASSIGN_OR_RETURN(ref.library_name, r_.read_str16());
    PW_ASSIGN_OR_RETURN(ref.prefix_state, r_.read_u16());
    // An alignment word sits here when the next u32 could not be a text count.
    PW_ASSIGN_OR_RETURN(std::uint32_t lookahead, r_.peek_u32());
    // For example, bytes 00 00 03 00 peek as 0x00030000, which is at least 65536, so the zero word
    // is consumed and the text is read from the 03 that follows.
    if (lookahead >= 65536) PW_TRY(expect_u16(0));
    PW_ASSIGN_OR_RETURN(ref.display_name, r_.read_str16());
    PW_ASSIGN_OR_RETURN(std::uint32_t groups, budget_.read_count(r_));
    // Each group is three u16, or 6 bytes, so the reservation never exceeds what the remaining
    // bytes could hold, however large the count.
    ref.state_groups.reserve(std::min<std::uint64_t>(groups, r_.remaining() / 6));
    for (std::uint32_t i = 0; i < groups; ++i) {
        std::array<std::uint16_t, 3> group{};
        for (auto& word : group) {
            PW_ASSIGN_OR_RETURN(word, r_.read_u16());
        }
        ref.state_groups.push_back(group);
    }
    for (auto& word : ref.state) {
        PW_ASSIGN_OR_RETURN(word, r_.read_u16());
    }
    PW_ASSIGN_OR_RETURN(GuidBytes document, r_.read_guid_bytes());
    ref.document_id = format_guid(document);
    PW_ASSIGN_OR_RETURN(GuidBytes database, r_.read_guid_bytes());
    ref.database_id = format_guid(database);
    PW_ASSIGN_OR_RETURN(ref.reference_id, r_.read_u32());
    PW_ASSIGN_OR_RETURN(ref.occurrence_count, r_.read_u32());
    PW_ASSIGN_OR_RETURN(ref.version, r_.read_u32());
    PW_ASSIGN_OR_RETURN(ref.flags, r_.read_u32());
    // Flags 33 carry a member name and a factory reference, while flags 1 and 16 carry nothing
    // more. Any other value ends decoding with an error.
    if (ref.flags == 33) {
        PW_ASSIGN_OR_RETURN(std::string member, r_.read_str16());
        ref.member_name = std::move(member);
        PW_ASSIGN_OR_RETURN(std::uint32_t factory, r_.read_u32());
        ref.member_factory_reference = factory;
    } else if (ref.flags != 1 && ref.flags != 16) {
        return Error(fmt::format(kUnsupportedReferenceFlags, ref.flags));
    }
    // Groups are spent only after the whole reference is read.
    budget_.spend(groups);
    ref.source = {start, r_.pos()};
    doc_.references.push_back(std::move(ref));
    return Ok{};
}

// The embedded flag byte must be zero. Each embedded entry is skipped but keeps its span, and the
// count is spent after the loop.
Status Decoder::embedded_and_occurrences() {
    PW_TRY(expect_u8(0));  // embedded flag
    PW_ASSIGN_OR_RETURN(std::uint32_t embedded, budget_.read_count(r_));
    for (std::uint32_t i = 0; i < embedded; ++i) {
        const std::uint64_t start = r_.pos();
        PW_TRY(r_.skip_bytes(24));
        PW_TRY(skip_text16());
        PW_TRY(r_.skip_bytes(4));
        PW_TRY(skip_text16());
        PW_TRY(r_.skip_bytes(2));
        PW_TRY(skip_text16());
        PW_TRY(r_.skip_bytes(8));
        doc_.embedded_references.push_back({start, r_.pos()});
    }
    PW_TRY(expect_u8(0));  // occurrence flag
    budget_.spend(embedded);

    PW_ASSIGN_OR_RETURN(std::uint32_t count, budget_.read_count(r_));
    doc_.occurrence_count = count;
    // With no occurrences, a zero u32 must follow, and decoding ends there.
    if (count == 0) return expect_u32(0);
    budget_.spend(count);
    for (std::uint32_t i = 0; i < count; ++i) PW_TRY(occurrence());
    return Ok{};
}

Status Decoder::occurrence() {
    UfrxOccurrence occ;
    const std::uint64_t start = r_.pos();
    PW_ASSIGN_OR_RETURN(occ.end_string_flag, r_.read_u32());
    PW_ASSIGN_OR_RETURN(occ.reference_id, r_.read_u32());
    PW_ASSIGN_OR_RETURN(occ.occurrence_id, r_.read_u32());
    PW_ASSIGN_OR_RETURN(occ.header_value, r_.read_u32());
    // Read as a count bounded by 65536. Any nonzero value means a title text follows, and the
    // value itself is not kept.
    PW_ASSIGN_OR_RETURN(std::uint32_t title_marker, r_.read_count(kTitleMarkerCap));
    if (title_marker != 0) {
        PW_ASSIGN_OR_RETURN(std::string title, r_.read_str16());
        occ.title = std::move(title);
    }
    occ.source = {start, r_.pos()};
    // Listed from here on, so a failure further in still shows the occurrence.
    doc_.occurrences.push_back(std::move(occ));
    // This reference stays valid, since nothing is appended to the occurrences until this
    // occurrence is finished.
    UfrxOccurrence& listed = doc_.occurrences.back();
    PW_TRY(padding_and_marker());
    PW_TRY(expect_u32(0));
    PW_TRY(expect_u32(1));
    PW_TRY(expect_u32(0));
    PW_TRY(properties(listed));
    PW_TRY(exports(listed));
    return terminal_group(listed);
}

Status Decoder::padding_and_marker() {
    // `zeros` counts the zero words already read. The first nonzero word must be the marker; for
    // example, three zeros followed by 8320 succeeds.
    for (int zeros = 0;; ++zeros) {
        PW_ASSIGN_OR_RETURN(std::uint16_t word, r_.read_u16());
        if (word != 0) return expect_value(word, kOccurrenceMarker);
        if (zeros == kMaxPaddingWords) return Error(std::string(kExcessivePadding));
    }
}

Status Decoder::properties(UfrxOccurrence& occ) {
    // Exactly two sections, indexed 0 and 1.
    for (std::uint8_t section = 0; section < 2; ++section) PW_TRY(property_section(occ, section));
    return Ok{};
}

// The section's header word is stamped on each of its properties. The count is spent after the
// loop.
Status Decoder::property_section(UfrxOccurrence& occ, std::uint8_t section_index) {
    PW_ASSIGN_OR_RETURN(std::uint32_t header, r_.read_u32());
    PW_ASSIGN_OR_RETURN(std::uint32_t count, budget_.read_count(r_));
    for (std::uint32_t i = 0; i < count; ++i) PW_TRY(property(occ, section_index, header));
    budget_.spend(count);
    return Ok{};
}

// The layout is a bool flag, the tag, a u32 header, the tag again (which must match), the value
// chosen by the tag's kind, and a u32 trailer.
Status Decoder::property(UfrxOccurrence& occ, std::uint8_t section_index, std::uint32_t section_header) {
    OccurrenceProperty prop;
    prop.section_index = section_index;
    prop.section_header = section_header;
    const std::uint64_t start = r_.pos();
    PW_ASSIGN_OR_RETURN(prop.flag, read_ufrx_bool(r_));
    PW_ASSIGN_OR_RETURN(prop.tag, r_.read_u8());
    PW_ASSIGN_OR_RETURN(prop.header_value, r_.read_u32());
    PW_TRY(expect_u8(prop.tag));
    PW_ASSIGN_OR_RETURN(prop.value, read_occurrence_property(r_, prop.tag, false));
    PW_ASSIGN_OR_RETURN(prop.trailer_value, r_.read_u32());
    prop.source = {start, r_.pos()};
    occ.properties.push_back(std::move(prop));
    // Extends the occurrence's span to cover each property as it is read.
    occ.source.end = r_.pos();
    return Ok{};
}

// Each entry is a 16-bit text, 16 bytes and an 8-bit text, and a fixed 11 bytes follow the list.
// The count is spent after the loop.
Status Decoder::exports(UfrxOccurrence& occ) {
    PW_ASSIGN_OR_RETURN(std::uint32_t count, budget_.read_count(r_));
    for (std::uint32_t i = 0; i < count; ++i) {
        PW_TRY(skip_text16());
        PW_TRY(r_.skip_bytes(16));
        auto text = r_.read_str8();
        if (!text) return std::move(text).take_error();
    }
    PW_TRY(r_.skip_bytes(11));
    budget_.spend(count);
    return Ok{};
}

Status Decoder::terminal_group(UfrxOccurrence& occ) {
    // The probe, a copy, proves that 8 bytes remain, so the two raw loads below stay in bounds
    // without moving `r_`.
    StructReader probe = r_;
    PW_TRY(probe.skip_bytes(8));
    const std::uint8_t* at = r_.data().data() + r_.pos();
    const std::uint32_t x = load_u32le(at);
    const std::uint32_t y = load_u32le(at + 4);
    // The branches are tried in order. For example, x = 1 with y = 70000 takes the single-entry
    // branch, and x = 2 with y = 5 falls through to export_blocks.
    if (x == 0xFFFFFFFFu || x == 0x00FFFFFFu) {
        PW_TRY(r_.skip_bytes(4));
        PW_TRY(expect_u32(0));
    } else if (x == 0 || (x == 1 && y < 2)) {
        PW_TRY(r_.skip_bytes(4));
    } else if (y > 65535) {
        PW_TRY(skip_text16());
        PW_TRY(r_.skip_bytes(16));
        auto text = r_.read_str8();
        if (!text) return std::move(text).take_error();
    } else {
        PW_TRY(export_blocks());
    }
    // The occurrence's span ends after its terminal group.
    occ.source.end = r_.pos();
    return Ok{};
}

// Each block is a name text, an entry count repeated as a u32, the entries and a 13-byte tail.
Status Decoder::export_blocks() {
    PW_ASSIGN_OR_RETURN(std::uint32_t blocks, budget_.read_count(r_));
    budget_.spend(blocks);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        PW_TRY(skip_text16());
        PW_ASSIGN_OR_RETURN(std::uint32_t entries, budget_.read_count(r_));
        // The count is present twice, and the second must equal the first.
        PW_TRY(expect_u32(entries));
        budget_.spend(entries);
        for (std::uint32_t e = 0; e < entries; ++e) PW_TRY(export_entry());
        PW_TRY(r_.skip_bytes(13));
    }
    return Ok{};
}

// Each item repeats the entry's tag before its value, and only export tags are admitted. A 4-byte
// tail closes the entry.
Status Decoder::export_entry() {
    PW_TRY(read_ufrx_bool(r_));
    PW_ASSIGN_OR_RETURN(std::uint8_t tag, r_.read_u8());
    PW_ASSIGN_OR_RETURN(std::uint32_t items, budget_.read_count(r_));
    for (std::uint32_t i = 0; i < items; ++i) {
        PW_TRY(expect_u8(tag));
        PW_TRY(read_occurrence_property(r_, tag, true));
    }
    PW_TRY(r_.skip_bytes(4));
    budget_.spend(items);
    return Ok{};
}

}  // namespace

// Builds a new Decoder for each call, so no decoding state is kept outside `doc`.
Status decode_ufrx(StructReader& reader, UfrxForm form, const Limits& limits, UfrxDocument& doc) {
    return Decoder(reader, form, limits, doc).run();
}

Result<bool> read_ufrx_bool(StructReader& reader) {
    PW_ASSIGN_OR_RETURN(std::uint8_t b, reader.read_u8());
    if (b > 1) return Error(std::string(kUfrxInvalidBoolean));
    return b == 1;
}

Result<PropertyValue> read_occurrence_property(StructReader& reader, std::uint8_t tag, bool export_block) {
    // The export check comes first, so a tag that has a kind but is not an export tag still fails
    // inside an export block.
    if (export_block && std::ranges::find(kExportTags, tag) == std::end(kExportTags))
        return Error(fmt::format(kUnsupportedExportTag, tag));
    switch (kind_of_tag(tag)) {
        case ValueKind::string: {
            PW_ASSIGN_OR_RETURN(std::string text, reader.read_str16());
            return PropertyValue(std::move(text));
        }
        case ValueKind::byte: {
            PW_ASSIGN_OR_RETURN(std::uint8_t b, reader.read_u8());
            return PropertyValue(ByteValue{b});
        }
        case ValueKind::integer: {
            PW_ASSIGN_OR_RETURN(std::uint32_t v, reader.read_u32());
            return PropertyValue(IntegerValue{v});
        }
        case ValueKind::bytes16: {
            PW_ASSIGN_OR_RETURN(GuidBytes raw, reader.read_guid_bytes());
            return PropertyValue(Bytes16(raw));
        }
        case ValueKind::none: break;
    }
    // Reached only for tags whose kind is none.
    return Error(fmt::format(kUnsupportedPropertyTag, tag));
}

}  // namespace plenwick::assembly
