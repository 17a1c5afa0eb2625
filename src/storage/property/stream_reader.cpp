/*
 * Checks a property-set stream's header and section table, then reads each section into its own
 * PropertySet. read_header and read_section_table consume the start of the stream in order through
 * one StructReader. Any failure there returns a plain Error for the whole stream, before any
 * section is read or any diagnostic added. Each section's bytes then go to read_property_section.
 * A failed section still yields a set, with a failed status, no code page, no properties and one
 * warning.
 */
#include "storage/property/stream_reader.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "base/hex.hpp"
#include "base/struct_reader.hpp"
#include "storage/fail.hpp"
#include "storage/property/property_origin.hpp"
#include "storage/property/section_reader.hpp"

namespace plenwick::property {

namespace {

constexpr std::string_view kBadByteOrder = "unsupported property-set byte order";
constexpr std::string_view kBadVersion = "unsupported property-set version {}";
constexpr std::string_view kBadSectionCount = "property-set stream must contain one or two sections";
constexpr std::string_view kBadOffsetOrFmtid = "invalid section offset or duplicate FMTID";
constexpr std::string_view kSectionOutside = "section outside stream";
constexpr std::string_view kBadSectionSize = "invalid property section size";
constexpr std::string_view kOverlapping = "overlapping property sections";

constexpr std::uint16_t kMaxVersion = 1;
constexpr std::uint32_t kMaxSections = 2;
// Byte order, version, system identifier, CLSID and the section count: 2 + 2 + 4 + 16 + 4 bytes.
constexpr std::uint64_t kHeaderBytes = 28;
// A 16-byte FMTID plus a 4-byte offset.
constexpr std::uint64_t kTableEntryBytes = 20;
constexpr std::uint32_t kMinSectionSize = 8;

struct Header {
    std::uint16_t version;
    std::uint32_t system_identifier;
    std::string clsid;
};

// `end` is the offset plus the section's stored size, kept in 64 bits so the sum cannot wrap.
struct SectionEntry {
    std::string fmtid;
    std::uint64_t offset;
    std::uint64_t end;
};

Result<Header> read_header(StructReader& reader) {
    PW_ASSIGN_OR_RETURN(std::uint16_t byte_order, reader.read_u16());
    if (byte_order != kByteOrderMark) return fail(kBadByteOrder);
    PW_ASSIGN_OR_RETURN(std::uint16_t version, reader.read_u16());
    // Versions 0 and 1 pass; version 0 later refuses array types in section_reader.
    if (version > kMaxVersion) return Error(fmt::format(kBadVersion, version));
    PW_ASSIGN_OR_RETURN(std::uint32_t system_identifier, reader.read_u32());
    PW_ASSIGN_OR_RETURN(GuidBytes clsid, reader.read_guid_bytes());
    return Header{version, system_identifier, format_guid(clsid)};
}

Result<SectionEntry> read_section_entry(StructReader& reader, ByteView stream, std::uint64_t min_offset,
                                        const std::vector<SectionEntry>& earlier) {
    PW_ASSIGN_OR_RETURN(GuidBytes fmtid_bytes, reader.read_guid_bytes());
    PW_ASSIGN_OR_RETURN(std::uint32_t offset, reader.read_u32());
    std::string fmtid = format_guid(fmtid_bytes);
    // Offsets must lie past the whole section table, on a 4-byte boundary, and each FMTID may
    // appear only once.
    if (offset < min_offset || offset % 4 != 0) return fail(kBadOffsetOrFmtid);
    for (const SectionEntry& e : earlier) {
        if (e.fmtid == fmtid) return fail(kBadOffsetOrFmtid);
    }
    // An offset equal to the stream size passes here and then fails on the size read, which finds
    // no bytes.
    if (offset > stream.size()) return fail(kSectionOutside);
    StructReader at_section(stream.subspan(offset));
    PW_ASSIGN_OR_RETURN(std::uint32_t size, at_section.read_u32());
    const std::uint64_t end = std::uint64_t{offset} + size;
    // Example: offset 68 and size 40 give end 108, which needs a stream of at least 108 bytes.
    // Sizes below 8 or not divisible by 4 fail.
    if (end > stream.size() || size < kMinSectionSize || size % 4 != 0) return fail(kBadSectionSize);
    return SectionEntry{std::move(fmtid), offset, end};
}

Result<std::vector<SectionEntry>> read_section_table(StructReader& reader, ByteView stream) {
    PW_ASSIGN_OR_RETURN(std::uint32_t count, reader.read_u32());
    if (count < 1 || count > kMaxSections) return fail(kBadSectionCount);
    // With two sections the smallest allowed offset is 28 + 2 * 20 = 68.
    const std::uint64_t min_offset = kHeaderBytes + kTableEntryBytes * count;
    std::vector<SectionEntry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        PW_ASSIGN_OR_RETURN(SectionEntry e, read_section_entry(reader, stream, min_offset, entries));
        entries.push_back(std::move(e));
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const SectionEntry& e : entries) spans.emplace_back(e.offset, e.end);
    std::sort(spans.begin(), spans.end());
    // Returns true on overlap, so true fails the stream. Sorting by start means each span needs
    // comparing only with the next.
    if (check_sections_disjoint(spans)) return fail(kOverlapping);
    return entries;
}

// A failed section, by the kind of its failure (malformed, unsupported,
// limited): the set's status and the code of its warning.
constexpr SetStatus kFailedSetStatus[] = {SetStatus::malformed, SetStatus::unsupported, SetStatus::limited};
constexpr std::string_view kSectionFailureCode[] = {"property.section_invalid", "property.value_unsupported",
                                                    "property.limit_exceeded"};

}  // namespace

// Example: (68, 100) then (100, 140) touch and pass; (68, 104) then (100, 140) overlap and give
// true.
bool check_sections_disjoint(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& sorted_spans) {
    for (std::size_t i = 0; i + 1 < sorted_spans.size(); ++i) {
        if (sorted_spans[i].second > sorted_spans[i + 1].first) return true;
    }
    return false;
}

// Leading slashes are skipped, and any further slash means a parent storage. Example: "/A/B" is
// nested, while "/A" and "/" are document_storage.
StorageScope storage_scope_of(std::string_view stream_path) {
    const std::size_t first = stream_path.find_first_not_of('/');
    if (first == std::string_view::npos) return StorageScope::document_storage;
    return stream_path.find('/', first) == std::string_view::npos ? StorageScope::document_storage
                                                                   : StorageScope::nested_storage;
}

Result<std::vector<PropertySet>> read_property_set_stream(ByteView stream, const SharedText& source_id,
                                                          std::string_view stream_path, PropertyBudget& budget,
                                                          std::vector<Diagnostic>& diagnostics) {
    StructReader reader(stream);
    PW_ASSIGN_OR_RETURN(Header header, read_header(reader));
    PW_ASSIGN_OR_RETURN(std::vector<SectionEntry> entries, read_section_table(reader, stream));
    const StorageScope scope = storage_scope_of(stream_path);

    std::vector<PropertySet> sets;
    sets.reserve(entries.size());
    for (const SectionEntry& e : entries) {
        PropertySet set;
        set.fmtid = e.fmtid;
        set.stream = std::string(stream_path);
        set.version = header.version;
        set.system_identifier = header.system_identifier;
        set.clsid = header.clsid;
        set.storage_scope = scope;
        // The set's evidence spans the whole section in stream offsets; read_entry adds its own
        // offsets to this start.
        set.source = new_evidence(source_id, stream_path, e.offset, e.end);
        auto section = read_property_section(stream.subspan(e.offset, e.end - e.offset), set, budget, diagnostics);
        if (!section.ok()) {
            PropertyReadError error = std::move(section).take_error();
            const auto kind = static_cast<std::size_t>(error.kind);
            // The set stays in the result with the failed kind as its status, emptied of code page
            // and properties. Its warning carries no property identifier.
            set.status = kFailedSetStatus[kind];
            set.code_page.reset();
            set.properties.clear();
            diagnostics.push_back(with_property_origin(
                new_diagnostic_owned(kSectionFailureCode[kind], kSeverityWarning, std::move(error.message),
                                     set.source),
                set.fmtid, std::nullopt));
        }
        sets.push_back(std::move(set));
    }
    return sets;
}

}  // namespace plenwick::property
