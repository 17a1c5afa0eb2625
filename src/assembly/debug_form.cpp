/*
 * Renders texts, optional texts, optional pairs and lists into the quoted debug forms of
 * definition keys, decoding UTF-8 with ICU and escaping code point by code point.
 */
#include "assembly/debug_form.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include "base/text.hpp"

namespace plenwick::assembly {
namespace {

// ICU general categories decide it; code points in these categories are escaped rather than
// written raw.
bool prints_nothing(UChar32 cp) {
    switch (u_charType(cp)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
            return true;
        default:
            return false;
    }
}

void append_escaped(std::string& out, UChar32 cp) {
    switch (cp) {
        case '\\': out += "\\\\"; return;
        case '"': out += "\\\""; return;
        case '\t': out += "\\t"; return;
        case '\r': out += "\\r"; return;
        case '\n': out += "\\n"; return;
        // NUL, though also a control, gets its short escape here before the category check is
        // reached.
        case 0: out += "\\0"; return;
        default: break;
    }
    if (prints_nothing(cp)) fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
    else append_utf8(out, static_cast<char32_t>(cp));
}

}  // namespace

std::string debug_text(std::string_view text) {
    std::string out = "\"";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 cp = 0;
        U8_NEXT(bytes, i, length, cp);
        // U8_NEXT moves i past an ill-formed sequence and yields a negative code point, which is
        // written as U+FFFD, so bad bytes never stall the loop.
        append_escaped(out, cp < 0 ? 0xFFFD : cp);
    }
    out += '"';
    return out;
}

std::string debug_optional(const std::optional<std::string>& text) {
    // An empty optional gives None; a value a gives Some("a").
    return text ? "Some(" + debug_text(*text) + ")" : "None";
}

std::string debug_optional(const std::optional<std::pair<std::string, std::string>>& pair) {
    if (!pair) return "None";
    return "Some((" + debug_text(pair->first) + ", " + debug_text(pair->second) + "))";
}

std::string debug_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    // The separator goes only between items, so an empty list gives [].
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ", ";
        out += debug_text(texts[i]);
    }
    out += ']';
    return out;
}

}  // namespace plenwick::assembly
