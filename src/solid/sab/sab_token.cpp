/*
 * Provides the out-of-line half of token reading: the error builders, string payloads, the two
 * `SabResult` wrappers and record identifier parsing. The inline `decode_sab_token` in the header
 * calls `fail`, `unknown_tag` and `read_string_payload` from here. `read_sab_token` and
 * `TokenBudget::read` only turn the bool-and-out-parameter form into a result. Every failure
 * records a message and the byte offset where reading stopped. String text is only ever a view
 * into the input.
 */
#include "solid/sab/sab_token.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "solid/sab/sab_format.hpp"

namespace plenwick::sab {

namespace {

using token_detail::fail;
using token_detail::kTruncated;

constexpr std::string_view kLengthOverflow = "length overflow";
constexpr std::string_view kStringLimit = "string exceeds limit";
constexpr std::string_view kInvalidUtf8 = "invalid UTF-8";
constexpr std::string_view kNegativeLength = "negative string length";
constexpr std::string_view kExpectedIdentifier = "expected record identifier";
constexpr std::string_view kLineageLimit = "identifier lineage exceeds limit";
constexpr std::string_view kTokenLimit = "token limit exceeded";
// fmt pattern for the unknown-tag error; the tag is printed as two lowercase hex digits with a
// leading zero if needed.
constexpr const char* kUnknownTag = "unknown tag 0x{:02x}";

// Bounds check of `n` payload bytes at `p` (p never passes the input's end).
inline bool has(ByteView data, std::uint64_t p, std::uint64_t n) { return n <= data.size() - p; }

// The string body of `length` bytes at `p`, checked in the order: limit, presence, UTF-8.
bool read_text(ByteView data, std::uint64_t p, std::uint64_t length, std::uint64_t max_string_bytes,
               std::string_view& text, SabError& error) {
    // The limit is tested first, so an oversized length is reported as over the limit even when
    // the input is also too short. The overflow test keeps the callers' `p + length` from wrapping
    // before it is used as an end offset.
    if (length > max_string_bytes) return fail(error, kStringLimit, p);
    if (length > UINT64_MAX - p) return fail(error, kLengthOverflow, p);
    if (!has(data, p, length)) return fail(error, kTruncated, p);
    // The text is a view into `data`, not a copy, so it is only valid while the caller's input
    // buffer lives.
    text = as_chars(data.subspan(p, length));
    if (!is_valid_utf8(text)) return fail(error, kInvalidUtf8, p);
    return true;
}

}  // namespace

namespace token_detail {

bool fail(SabError& error, std::string_view message, std::uint64_t offset) {
    error = SabError{std::string(message), offset};
    return false;
}

bool unknown_tag(SabError& error, std::uint8_t tag, std::uint64_t offset) {
    error = SabError{fmt::format(kUnknownTag, tag), offset};
    return false;
}

// A string payload whose length field (one byte, two, or the integer width)
// starts at `p`.
bool read_string_payload(ByteView data, SabToken& token, Payload payload, std::uint64_t p, std::uint8_t width,
                         std::uint64_t max_string_bytes, SabError& error) {
    // Str8 has a one-byte length field, Str16 a two-byte one, and StrWide one as wide as the
    // header's integer width.
    const std::uint8_t length_bytes = payload == Payload::Str8 ? 1 : payload == Payload::Str16 ? 2 : width;
    if (!has(data, p, length_bytes)) return fail(error, kTruncated, p);
    const std::uint8_t* q = data.data() + p;
    std::uint64_t length = 0;
    if (length_bytes == 1) {
        length = q[0];
    } else if (length_bytes == 2) {
        length = load_u16le(q);
    } else {
        // Wide lengths are read as signed. A negative one is rejected and reported at the token's
        // tag byte rather than at the length field.
        const std::int64_t signed_length = load_wide(q, length_bytes);
        if (signed_length < 0) return fail(error, kNegativeLength, token.start);
        length = static_cast<std::uint64_t>(signed_length);
    }
    p += length_bytes;
    if (!read_text(data, p, length, max_string_bytes, token.text, error)) return false;
    // The token ends just past the string body, which is where the next token's tag byte is read.
    token.end = p + length;
    return true;
}

}  // namespace token_detail

SabResult<SabToken> read_sab_token(ByteView data, std::uint64_t position, std::uint8_t integer_width,
                                   std::uint64_t max_string_bytes) {
    SabToken token;
    SabError error;
    // On failure `token` may be partly filled; only the error is returned.
    if (!decode_sab_token(data, position, integer_width, max_string_bytes, token, error)) return error;
    return token;
}

// Out of line so that the inline `next`, called for every token, stays small.
bool TokenBudget::over_budget(std::uint64_t position, SabError& error) {
    return fail(error, kTokenLimit, position);
}

SabResult<SabToken> TokenBudget::read(ByteView data, std::uint64_t position, std::uint8_t integer_width,
                                      std::uint64_t max_string_bytes) {
    SabToken token;
    SabError error;
    // `next` charges the budget before decoding, so a token that then fails to decode has still
    // been counted in `used()`.
    if (!next(data, position, integer_width, max_string_bytes, token, error)) return error;
    return token;
}

bool read_record_identifier(ByteView data, std::uint64_t position, std::uint64_t max_string_bytes,
                            RecordIdentifier& id, SabError& error) {
    // `clear` keeps the string's capacity, so reusing one `RecordIdentifier` across records avoids
    // reallocating the name.
    id.type_name.clear();
    std::uint64_t p = position;
    for (std::size_t parts = 1;; ++parts) {
        if (p >= data.size()) return fail(error, kTruncated, p);
        const std::uint8_t t = data[p];
        // Every part must start with one of the two identifier tags: a leading tag means more
        // parts follow, and the last tag ends the identifier.
        if (t != tag::kIdentLast && t != tag::kIdentLeading) return fail(error, kExpectedIdentifier, p);
        if (!has(data, p + 1, 1)) return fail(error, kTruncated, p + 1);
        // The part length is a single byte, so a part is at most 255 bytes even if
        // `max_string_bytes` is larger.
        const std::uint64_t length = data[p + 1];
        std::string_view part;
        if (!read_text(data, p + 2, length, max_string_bytes, part, error)) return false;
        p += 2 + length;
        // Parts are joined with hyphens: a leading part "a" followed by a last part "b" gives
        // "a-b".
        if (parts > 1) id.type_name.push_back('-');
        id.type_name.append(part);
        // Tested after the part is appended: an identifier of exactly kMaxIdentifierParts parts is
        // accepted, and one more fails with the offset just past the extra part.
        if (parts > kMaxIdentifierParts) return fail(error, kLineageLimit, p);
        if (t == tag::kIdentLast) break;
    }
    // `end` is just past the last part's bytes, where the record's first field token begins.
    id.end = p;
    return true;
}

}  // namespace plenwick::sab
