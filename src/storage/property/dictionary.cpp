/*
 * Reads a section dictionary: a u32 entry count, then per entry a u32 identifier, a u32 length and
 * the name bytes decoded in the section's code page. The count is charged to the property budget
 * before any entry is read, and the span must end with zero padding to a multiple of four.
 */
#include "storage/property/dictionary.hpp"

#include <algorithm>
#include <unordered_set>

#include "storage/property/padding.hpp"

namespace plenwick::property {

namespace {
constexpr std::string_view kBadDictionaryId = "invalid/duplicate dictionary identifier";
// Identifiers 0 and 1 are the dictionary and the CodePage themselves.
constexpr std::uint32_t kFirstNameableId = 2;
constexpr std::uint64_t kMinEntryBytes = 8;
}  // namespace

PropertyResult<TypedValue> read_dictionary(ByteView span, CodePage code_page, PropertyBudget& budget) {
    StructReader reader(span);
    PW_ASSIGN_OR_RETURN(std::uint32_t count, reader.read_u32());
    PW_TRY(charge_property_items(budget, count));
    // With UTF-16 names each entry pads itself; otherwise entries are packed.
    const bool wide = code_page == kCodePageUtf16;
    DictionaryValue dictionary;
    // The reservation is capped at the bytes left divided by the smallest entry size, so a
    // declared count far beyond the data reserves no more than the data could hold.
    dictionary.entries.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(count, reader.remaining() / kMinEntryBytes)));
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t i = 0; i < count; ++i) {
        PW_ASSIGN_OR_RETURN(std::uint32_t pid, reader.read_u32());
        PW_ASSIGN_OR_RETURN(std::uint32_t length, reader.read_u32());
        // An identifier seen earlier is refused, as are 0 and 1.
        if (pid < kFirstNameableId || !seen.insert(pid).second) return malformed(kBadDictionaryId);
        // UTF-16 lengths count two-byte units, so a length of 5 takes 10 bytes; the product is
        // formed in 64 bits.
        PW_ASSIGN_OR_RETURN(ByteView bytes, reader.take_bytes(wide ? std::uint64_t{length} * 2 : length));
        PW_ASSIGN_OR_RETURN(std::string name, decode_property_string(bytes, code_page));
        if (wide) PW_TRY(skip_value_padding(reader));
        dictionary.entries.push_back({pid, std::move(name)});
    }
    PW_TRY(skip_value_padding(reader));
    return TypedValue{std::move(dictionary)};
}

}  // namespace plenwick::property
