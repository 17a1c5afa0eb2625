#include "solid/sab/sab_token.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "solid/sab/sab_format.hpp"

namespace plenwick::sab {

namespace {

constexpr std::string_view kTruncated = "truncated payload";
constexpr std::string_view kLengthOverflow = "length overflow";
constexpr std::string_view kStringLimit = "string exceeds limit";
constexpr std::string_view kInvalidUtf8 = "invalid UTF-8";
constexpr std::string_view kNegativeLength = "negative string length";
constexpr std::string_view kExpectedIdentifier = "expected record identifier";
constexpr std::string_view kLineageLimit = "identifier lineage exceeds limit";
constexpr std::string_view kTokenLimit = "token limit exceeded";
constexpr const char* kUnknownTag = "unknown tag 0x{:02x}";

enum class Payload : std::uint8_t {
    Invalid, None, U8, I16, Wide, F32, F64, Str8, Str16, StrWide, Triple, Opaque16, Opaque8
};

struct TagInfo {
    Payload payload = Payload::Invalid;
    TokenKind kind = TokenKind::Marker;
};

constexpr std::array<TagInfo, 256> make_tag_table() {
    std::array<TagInfo, 256> t{};
    t[tag::kInt8] = {Payload::U8, TokenKind::Integer};
    t[tag::kInt16] = {Payload::I16, TokenKind::Integer};
    t[tag::kIntWide] = {Payload::Wide, TokenKind::Integer};
    t[tag::kFloat32] = {Payload::F32, TokenKind::Double};
    t[tag::kFloat64] = {Payload::F64, TokenKind::Double};
    t[tag::kString8] = {Payload::Str8, TokenKind::String};
    t[tag::kString16] = {Payload::Str16, TokenKind::String};
    t[tag::kStringWide] = {Payload::StrWide, TokenKind::String};
    t[tag::kTrue] = {Payload::None, TokenKind::Boolean};
    t[tag::kFalse] = {Payload::None, TokenKind::Boolean};
    t[tag::kReference] = {Payload::Wide, TokenKind::Reference};
    t[tag::kIdentLast] = {Payload::Str8, TokenKind::String};
    t[tag::kIdentLeading] = {Payload::Str8, TokenKind::String};
    t[tag::kSubtypeOpen] = {Payload::None, TokenKind::Marker};
    t[tag::kSubtypeClose] = {Payload::None, TokenKind::Marker};
    t[tag::kTerminator] = {Payload::None, TokenKind::Marker};
    t[tag::kStringWideAlt] = {Payload::StrWide, TokenKind::String};
    t[tag::kPosition] = {Payload::Triple, TokenKind::Triple};
    t[tag::kVector] = {Payload::Triple, TokenKind::Triple};
    t[tag::kIntWideAlt] = {Payload::Wide, TokenKind::Integer};
    t[tag::kOpaque16] = {Payload::Opaque16, TokenKind::Marker};
    t[tag::kOpaque8] = {Payload::Opaque8, TokenKind::Marker};
    return t;
}

constexpr std::array<TagInfo, 256> kTagTable = make_tag_table();

SabError error_at(std::string_view message, std::uint64_t offset) {
    return SabError{std::string(message), offset};
}

// Bounds check of `n` payload bytes at `p` (p never passes the input's end).
inline bool has(ByteView data, std::uint64_t p, std::uint64_t n) { return n <= data.size() - p; }

inline std::int64_t load_wide(const std::uint8_t* p, std::uint8_t width) {
    if (width == 8) return static_cast<std::int64_t>(load_u64le(p));
    return static_cast<std::int32_t>(load_u32le(p));
}

// The string body of `length` bytes at `p`, checked in the order: limit, presence, UTF-8.
bool read_text(ByteView data, std::uint64_t p, std::uint64_t length, std::uint64_t max_string_bytes,
               std::string_view& text, SabError& error) {
    if (length > max_string_bytes) return error = error_at(kStringLimit, p), false;
    if (length > UINT64_MAX - p) return error = error_at(kLengthOverflow, p), false;
    if (!has(data, p, length)) return error = error_at(kTruncated, p), false;
    text = as_chars(data.subspan(p, length));
    if (!is_valid_utf8(text)) return error = error_at(kInvalidUtf8, p), false;
    return true;
}

// A string payload whose length field (`length_bytes` wide) starts at `p`.
bool read_string_payload(ByteView data, SabToken& token, std::uint64_t p, std::uint8_t length_bytes,
                         std::uint64_t max_string_bytes, SabError& error) {
    if (!has(data, p, length_bytes)) return error = error_at(kTruncated, p), false;
    const std::uint8_t* q = data.data() + p;
    std::uint64_t length = 0;
    if (length_bytes == 1) {
        length = q[0];
    } else if (length_bytes == 2) {
        length = load_u16le(q);
    } else {
        const std::int64_t signed_length = load_wide(q, length_bytes);
        if (signed_length < 0) return error = error_at(kNegativeLength, token.start), false;
        length = static_cast<std::uint64_t>(signed_length);
    }
    p += length_bytes;
    if (!read_text(data, p, length, max_string_bytes, token.text, error)) return false;
    token.end = p + length;
    return true;
}

constexpr std::uint8_t payload_bytes(Payload payload, std::uint8_t width) {
    switch (payload) {
        case Payload::U8: return 1;
        case Payload::I16: return 2;
        case Payload::Wide: return width;
        case Payload::F32: return 4;
        case Payload::F64: return 8;
        case Payload::Triple: return 24;
        case Payload::Opaque16: return 16;
        case Payload::Opaque8: return 8;
        default: return 0;
    }
}

bool read_fixed_payload(ByteView data, SabToken& token, Payload payload, std::uint64_t p, std::uint8_t width,
                        SabError& error) {
    const std::uint64_t n = payload_bytes(payload, width);
    if (!has(data, p, n)) return error = error_at(kTruncated, p), false;
    const std::uint8_t* q = data.data() + p;
    switch (payload) {
        case Payload::U8: token.integer = q[0]; break;
        case Payload::I16: token.integer = static_cast<std::int16_t>(load_u16le(q)); break;
        case Payload::Wide: token.integer = load_wide(q, width); break;
        case Payload::F32: {
            float f;
            const std::uint32_t bits = load_u32le(q);
            std::memcpy(&f, &bits, sizeof f);
            token.numbers[0] = f;
            break;
        }
        case Payload::F64: token.numbers[0] = load_f64le(q); break;
        case Payload::Triple:
            for (int i = 0; i < 3; ++i) token.numbers[i] = load_f64le(q + 8 * i);
            break;
        default: break;
    }
    token.end = p + n;
    return true;
}

}  // namespace

bool decode_sab_token(ByteView data, std::uint64_t position, std::uint8_t integer_width,
                      std::uint64_t max_string_bytes, SabToken& token, SabError& error) {
    if (position >= data.size()) return error = error_at(kTruncated, position), false;
    token.start = position;
    token.tag = data[position];
    const TagInfo info = kTagTable[token.tag];
    if (info.payload == Payload::Invalid) return error = SabError{fmt::format(kUnknownTag, token.tag), position}, false;
    token.kind = info.kind;
    const std::uint64_t p = position + 1;
    switch (info.payload) {
        case Payload::None:
            token.boolean = token.tag == tag::kTrue;
            token.end = p;
            return true;
        case Payload::Str8: return read_string_payload(data, token, p, 1, max_string_bytes, error);
        case Payload::Str16: return read_string_payload(data, token, p, 2, max_string_bytes, error);
        case Payload::StrWide: return read_string_payload(data, token, p, integer_width, max_string_bytes, error);
        default: return read_fixed_payload(data, token, info.payload, p, integer_width, error);
    }
}

SabResult<SabToken> read_sab_token(ByteView data, std::uint64_t position, std::uint8_t integer_width,
                                   std::uint64_t max_string_bytes) {
    SabToken token;
    SabError error;
    if (!decode_sab_token(data, position, integer_width, max_string_bytes, token, error)) return error;
    return token;
}

bool TokenBudget::next(ByteView data, std::uint64_t position, std::uint8_t integer_width,
                       std::uint64_t max_string_bytes, SabToken& token, SabError& error) {
    if (++used_ > max_tokens_) return error = error_at(kTokenLimit, position), false;
    return decode_sab_token(data, position, integer_width, max_string_bytes, token, error);
}

SabResult<SabToken> TokenBudget::read(ByteView data, std::uint64_t position, std::uint8_t integer_width,
                                      std::uint64_t max_string_bytes) {
    SabToken token;
    SabError error;
    if (!next(data, position, integer_width, max_string_bytes, token, error)) return error;
    return token;
}

SabResult<RecordIdentifier> read_record_identifier(ByteView data, std::uint64_t position,
                                                   std::uint64_t max_string_bytes) {
    RecordIdentifier id;
    std::uint64_t p = position;
    for (std::size_t parts = 1;; ++parts) {
        if (p >= data.size()) return error_at(kTruncated, p);
        const std::uint8_t t = data[p];
        if (t != tag::kIdentLast && t != tag::kIdentLeading) return error_at(kExpectedIdentifier, p);
        if (!has(data, p + 1, 1)) return error_at(kTruncated, p + 1);
        const std::uint64_t length = data[p + 1];
        std::string_view part;
        SabError error;
        if (!read_text(data, p + 2, length, max_string_bytes, part, error)) return error;
        p += 2 + length;
        if (parts > 1) id.type_name.push_back('-');
        id.type_name.append(part);
        if (parts > kMaxIdentifierParts) return error_at(kLineageLimit, p);
        if (t == tag::kIdentLast) break;
    }
    id.end = p;
    return id;
}

}  // namespace plenwick::sab
