/*
 * Decodes stored property strings into UTF-8. read_property_string reads the length, takes the
 * bytes, decodes them and skips padding. decode_property_string checks the terminator and picks
 * UTF-16 or one of three code pages. Empty bytes decode to an empty string even with no code page.
 * An unknown code page is unsupported, while bytes that are invalid in a known encoding are
 * malformed.
 */
#include "storage/property/strings.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "storage/property/codepages.hpp"
#include "storage/property/padding.hpp"

namespace plenwick::property {

namespace {

constexpr std::string_view kNoCodePage = "missing/invalid code page; no locale default is assumed";
constexpr std::string_view kBadUtf16Length = "invalid UTF-16 length or missing terminator";
constexpr std::string_view kBadUtf16Units = "invalid UTF-16 code units";
constexpr std::string_view kMissingTerminator = "missing string terminator";
constexpr std::string_view kBadEncodedString = "invalid encoded string";
constexpr std::string_view kBadUtf8 = "invalid UTF-8";
constexpr std::string_view kUnsupportedCodePage = "unsupported code page {}";

PropertyResult<std::string> decode_utf16_terminated(ByteView bytes) {
    // Needs an even byte count ending in a zero unit; the unit count passed on excludes that unit.
    // Example: 6 bytes give 2 units of text.
    if (bytes.size() % 2 != 0 || bytes[bytes.size() - 1] != 0 || bytes[bytes.size() - 2] != 0) {
        return malformed(kBadUtf16Length);
    }
    auto text = utf16le_bytes_to_utf8(bytes.data(), bytes.size() / 2 - 1);
    if (!text) return malformed(kBadUtf16Units);
    return std::move(*text);
}

PropertyResult<std::string> decode_single_byte_page(ByteView body, std::uint16_t code_page) {
    switch (code_page) {
        case kCodePageShiftJis: {
            auto text = decode_shift_jis(body);
            if (!text) return malformed(kBadEncodedString);
            return std::move(*text);
        }
        case kCodePageWindows1252:
            return decode_windows_1252(body);
        case kCodePageUtf8: {
            std::string_view text = as_chars(body);
            if (!is_valid_utf8(text)) return malformed(kBadUtf8);
            return std::string(text);
        }
        default:
            return unsupported(fmt::format(kUnsupportedCodePage, code_page));
    }
}

}  // namespace

PropertyResult<std::string> decode_property_string(ByteView bytes, CodePage code_page) {
    if (bytes.empty()) return std::string();
    if (!code_page) return unsupported(kNoCodePage);
    if (*code_page == kCodePageUtf16) return decode_utf16_terminated(bytes);
    // Code-page strings end in one zero byte, which is dropped before decoding.
    if (bytes.back() != 0) return malformed(kMissingTerminator);
    return decode_single_byte_page(bytes.first(bytes.size() - 1), *code_page);
}

PropertyResult<std::string> read_property_string(StructReader& reader, CodePage code_page, bool wide) {
    PW_ASSIGN_OR_RETURN(std::uint32_t length, reader.read_u32());
    // For wide strings the length counts 2-byte units, so length 3 takes 6 bytes; the 64-bit
    // product cannot overflow.
    const std::uint64_t byte_count = wide ? std::uint64_t{length} * 2 : length;
    PW_ASSIGN_OR_RETURN(ByteView bytes, reader.take_bytes(byte_count));
    PW_ASSIGN_OR_RETURN(std::string text,
                        decode_property_string(bytes, wide ? CodePage(kCodePageUtf16) : code_page));
    PW_TRY(skip_value_padding(reader));
    return text;
}

}  // namespace plenwick::property
