#include "storage/property/codepages.hpp"

#include "base/text.hpp"
#include "storage/property/codepage_tables.hpp"

namespace plenwick::property {

namespace {

// The standard maps these index pointers to the private-use area instead of
// looking them up (the user-defined rows of lead bytes 0xF0 to 0xF9).
constexpr unsigned kUserDefinedFirst = 8836;
constexpr unsigned kUserDefinedLast = 10715;

bool is_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The code point of a lead/trail pair, or 0 when the pair is an error.
char32_t double_byte_code_point(std::uint8_t lead, std::uint8_t trail) {
    if (!is_trail(trail)) return 0;
    const unsigned offset = trail < 0x7F ? 0x40 : 0x41;
    const unsigned lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
    const unsigned pointer = (lead - lead_offset) * 188 + trail - offset;
    if (pointer >= kUserDefinedFirst && pointer <= kUserDefinedLast) {
        return 0xE000 - kUserDefinedFirst + pointer;
    }
    if (pointer >= codepage_tables::kJis0208Size) return 0;
    return codepage_tables::kJis0208[pointer];
}

}  // namespace

std::optional<std::string> decode_shift_jis(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (b <= 0x80) {
            append_utf8(out, b);
        } else if (b >= 0xA1 && b <= 0xDF) {
            append_utf8(out, 0xFF61 - 0xA1 + b);
        } else if (is_lead(b)) {
            if (i + 1 == bytes.size()) return std::nullopt;
            const char32_t cp = double_byte_code_point(b, bytes[i + 1]);
            if (cp == 0) return std::nullopt;
            append_utf8(out, cp);
            ++i;
        } else {
            return std::nullopt;  // 0xA0 and 0xFD to 0xFF
        }
    }
    return out;
}

std::string decode_windows_1252(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        append_utf8(out, b < 0x80 ? char32_t(b) : char32_t(codepage_tables::kWindows1252High[b - 0x80]));
    }
    return out;
}

}  // namespace plenwick::property
