/*
 * Turns one section's bytes into a PropertySet. read_property_section gets the table from
 * read_table first. read_table checks the count, offsets and identifiers and gives each entry the
 * byte span up to the next offset; any failure there fails the whole section. It then looks for a
 * well-formed CodePage and reads each entry in offset order through read_entry, where a failed
 * value becomes a status and a warning on that property alone. Last, it copies dictionary names
 * onto the properties. The budget is shared with the value readers and is charged for the table
 * count and for each value.
 */
#include "storage/property/section_reader.hpp"

#include <algorithm>
#include <unordered_map>

#include "storage/fail.hpp"
#include "storage/property/dictionary.hpp"
#include "storage/property/property_origin.hpp"
#include "storage/property/semantic_names.hpp"
#include "storage/property/value_reader.hpp"

namespace plenwick::property {

namespace {

constexpr std::string_view kTableExceedsSection = "property table exceeds section";
constexpr std::string_view kBadTableEntry = "duplicate property identifier/offset or invalid property boundary";
constexpr std::string_view kCodePageNotI2 = "CodePage property must be a padded VT_I2";
constexpr std::string_view kArrayNeedsVersion1 = "array property requires property-set version 1";
constexpr std::string_view kCodePageMissingCode = "property.code_page_missing";
constexpr std::string_view kCodePageMissing = "Missing/invalid CodePage; no fallback encoding is assumed";

constexpr std::uint32_t kDictionaryId = 0;
constexpr std::uint32_t kCodePageId = 1;
constexpr std::uint32_t kCodePageTypeWord = 2;  // VT_I2 with zero padding, read as one u32

// One row of the property table. `end` is filled only after sorting, so a span runs from `offset`
// up to the next row's offset.
struct TableEntry {
    std::uint32_t pid;
    std::uint32_t offset;
    std::uint32_t end = 0;  // the next larger offset, or the section size
};

// Fails when any two values are equal. It takes the vector by value because it sorts it. Example:
// {8, 4, 8} sorts to {4, 8, 8} and fails.
Status check_distinct(std::vector<std::uint32_t> values) {
    std::sort(values.begin(), values.end());
    if (std::adjacent_find(values.begin(), values.end()) != values.end()) return fail(kBadTableEntry);
    return Ok{};
}

// The table in ascending offset order, each entry with its span's end.
PropertyResult<std::vector<TableEntry>> read_table(ByteView section, PropertyBudget& budget) {
    StructReader reader(section);
    // Skips the section's own size field; the count follows it.
    PW_TRY(reader.skip_bytes(4));
    PW_ASSIGN_OR_RETURN(std::uint32_t count, reader.read_u32());
    // Charged before the room test, so an absurd count stops as limited
    // before anything is allocated for it.
    PW_TRY(charge_property_items(budget, count));
    const std::uint64_t size = section.size();
    // Each table row is 8 bytes after the 8-byte size and count, so this is the most rows the
    // section can hold. Example: a 48-byte section fits (48 - 8) / 8 = 5 rows. Sections given by
    // read_property_set_stream are at least 8 bytes, so the subtraction does not wrap.
    if (count > (size - 8) / 8) return malformed(kTableExceedsSection);
    const std::uint64_t table_end = 8 + 8 * std::uint64_t{count};

    std::vector<TableEntry> entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        PW_ASSIGN_OR_RETURN(std::uint32_t pid, reader.read_u32());
        PW_ASSIGN_OR_RETURN(std::uint32_t offset, reader.read_u32());
        // A value must start past the table, inside the section and on a 4-byte boundary. With
        // count 3, table_end is 32, so in a 48-byte section the allowed offsets are 32, 36, 40 and
        // 44.
        if (offset < table_end || offset >= size || offset % 4 != 0) return malformed(kBadTableEntry);
        entries.push_back({pid, offset});
    }
    std::vector<std::uint32_t> pids, offsets;
    for (const TableEntry& e : entries) {
        pids.push_back(e.pid);
        offsets.push_back(e.offset);
    }
    // Distinct offsets are what make every span below nonempty.
    PW_TRY(check_distinct(std::move(pids)));
    PW_TRY(check_distinct(std::move(offsets)));
    std::sort(entries.begin(), entries.end(),
              [](const TableEntry& a, const TableEntry& b) { return a.offset < b.offset; });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The last span ends at the section size. Ends come from the sorted offsets, so spans
        // never overlap.
        entries[i].end = i + 1 < entries.size() ? entries[i + 1].offset : static_cast<std::uint32_t>(size);
    }
    return entries;
}

ByteView span_of(ByteView section, const TableEntry& e) { return section.subspan(e.offset, e.end - e.offset); }

// Looks only at the entry with identifier 1; identifiers are distinct, so at most one matches. Its
// span must begin with the type word 2 and padding read as one u32, then the code page, then two
// zero bytes. Anything else gives nullopt, as though no CodePage were stored.
std::optional<std::uint16_t> well_formed_code_page(ByteView section, const std::vector<TableEntry>& entries) {
    for (const TableEntry& e : entries) {
        if (e.pid != kCodePageId) continue;
        ByteView span = span_of(section, e);
        if (span.size() < 8 || load_u32le(span.data()) != kCodePageTypeWord || load_u16le(span.data() + 6) != 0) {
            return std::nullopt;
        }
        return load_u16le(span.data() + 4);
    }
    return std::nullopt;
}

PropertyResult<TypedValue> decode_entry_value(ByteView span, std::uint32_t pid,
                                              std::optional<std::uint16_t> type_code, const PropertySet& set,
                                              PropertyBudget& budget) {
    // A CodePage entry that well_formed_code_page rejected is reported here as malformed instead
    // of being decoded as an ordinary value.
    if (pid == kCodePageId && !set.code_page) return malformed(kCodePageNotI2);
    // Version 0 sets refuse array types before any value bytes are read.
    if (set.version == 0 && type_code && (*type_code & kArrayFlag) != 0) {
        return unsupported(kArrayNeedsVersion1);
    }
    // The dictionary has no type word, so it goes to its own reader. Every other identifier starts
    // at a type word at depth 0.
    if (pid == kDictionaryId) return read_dictionary(span, set.code_page, budget);
    StructReader reader(span);
    return read_property_value(reader, set.code_page, budget, 0);
}

// A failed property, by the kind of its failure (malformed, unsupported,
// limited): its status and the code of its warning.
constexpr PropertyStatusWord kFailedStatus[] = {PropertyStatusWord::malformed, PropertyStatusWord::unsupported,
                                                PropertyStatusWord::limited};
// Both tables follow ReadErrorKind's order, so error.kind indexes them directly.
constexpr std::string_view kFailureCode[] = {"property.value_invalid", "property.value_unsupported",
                                             "property.limit_exceeded"};

Property read_entry(ByteView section, const TableEntry& e, PropertySet& set, PropertyBudget& budget,
                    std::vector<Diagnostic>& diagnostics) {
    ByteView span = span_of(section, e);
    Property p;
    p.pid = e.pid;
    // Evidence offsets are stream offsets: the section's start plus the span's bounds within it.
    p.source = new_evidence(set.source.source_id, set.source.stream, set.source.start_offset + e.offset,
                            set.source.start_offset + e.end);
    // Spans of a checked section are multiples of 4 bytes, so the type word
    // is there.
    if (e.pid != kDictionaryId && span.size() >= 2) p.type_code = load_u16le(span.data());
    auto value = decode_entry_value(span, e.pid, p.type_code, set, budget);
    if (value.ok()) {
        p.value = std::move(value).value();
    } else {
        PropertyReadError error = std::move(value).take_error();
        const auto kind = static_cast<std::size_t>(error.kind);
        // The property keeps its place with a failed status and no value, and the whole set
        // becomes partial.
        p.status = kFailedStatus[kind];
        set.status = SetStatus::partial;
        diagnostics.push_back(with_property_origin(
            new_diagnostic_owned(kFailureCode[kind], kSeverityWarning, std::move(error.message), p.source),
            set.fmtid, e.pid));
    }
    // The name and raw bytes are kept whether or not the value decoded.
    p.semantic_name = semantic_name(set.fmtid, e.pid);
    p.raw_data.assign(span.begin(), span.end());
    return p;
}

// Takes the dictionary from the last identifier-0 property that decoded. Its pointers into the
// dictionary's entries stay valid because set.properties is not resized below, and a pid listed
// twice keeps its later name. This runs after all entries are read because the dictionary's offset
// may come after the properties it names.
void apply_dictionary_names(PropertySet& set) {
    const DictionaryValue* dictionary = nullptr;
    for (const Property& p : set.properties) {
        if (p.pid == kDictionaryId && p.value) dictionary = p.value->as<DictionaryValue>();
    }
    if (dictionary == nullptr) return;
    std::unordered_map<std::uint32_t, const std::string*> names;
    for (const DictionaryEntry& entry : dictionary->entries) names[entry.pid] = &entry.name;
    for (Property& p : set.properties) {
        auto it = names.find(p.pid);
        if (it != names.end()) p.name = *it->second;
    }
}

}  // namespace

PropertyStatus read_property_section(ByteView section, PropertySet& set, PropertyBudget& budget,
                                     std::vector<Diagnostic>& diagnostics) {
    PW_ASSIGN_OR_RETURN(std::vector<TableEntry> entries, read_table(section, budget));
    // Found before any value is read, since every code-page string in the section depends on it.
    set.code_page = well_formed_code_page(section, entries);
    if (!set.code_page) {
        // Without a CodePage the properties are still read. Nonempty code-page strings among them
        // then fail as unsupported.
        set.status = SetStatus::partial;
        diagnostics.push_back(with_property_origin(
            new_diagnostic(kCodePageMissingCode, kSeverityWarning, kCodePageMissing, set.source), set.fmtid,
            kCodePageId));
    }
    set.properties.reserve(entries.size());
    for (const TableEntry& e : entries) set.properties.push_back(read_entry(section, e, set, budget, diagnostics));
    apply_dictionary_names(set);
    return Ok{};
}

}  // namespace plenwick::property
