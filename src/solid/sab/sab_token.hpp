// Reading one tagged token, and the hyphen-joined record identifier, from SAB
// data. Nothing here allocates per token: a token's text is a view into the
// input and fixed-size payloads are held by value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "solid/sab/sab_error.hpp"
#include "solid/sab/sab_format.hpp"

namespace plenwick::sab {

enum class TokenKind : std::uint8_t { Integer, Double, String, Boolean, Reference, Marker, Triple };

struct SabToken {
    std::uint8_t tag = 0;
    TokenKind kind = TokenKind::Marker;
    std::uint64_t start = 0;  // the tag byte
    std::uint64_t end = 0;    // just past the payload
    std::int64_t integer = 0;          // Integer and Reference tokens
    std::array<double, 3> numbers{};   // Double uses the first, Triple all three
    std::string_view text;             // String tokens: a view into the input
    bool boolean = false;              // Boolean tokens
};

// One token at `position`; its `end` is where the next one starts.
SabResult<SabToken> read_sab_token(ByteView data, std::uint64_t position, std::uint8_t integer_width,
                                   std::uint64_t max_string_bytes);
// The same for the record loop: fills `token`, or `error` and returns false.
// Defined below, with the fixed-size payloads that most tokens of a record
// have, so that it compiles with the record loop that calls it for every
// token; strings and failures are read out of line.
bool decode_sab_token(ByteView data, std::uint64_t position, std::uint8_t integer_width,
                      std::uint64_t max_string_bytes, SabToken& token, SabError& error);

// Counts tokens against a budget, charging each one before its tag byte is read.
class TokenBudget {
public:
    explicit TokenBudget(std::uint64_t max_tokens) : max_tokens_(max_tokens) {}

    SabResult<SabToken> read(ByteView data, std::uint64_t position, std::uint8_t integer_width,
                             std::uint64_t max_string_bytes);
    bool next(ByteView data, std::uint64_t position, std::uint8_t integer_width, std::uint64_t max_string_bytes,
              SabToken& token, SabError& error) {
        if (++used_ > max_tokens_) return over_budget(position, error);
        return decode_sab_token(data, position, integer_width, max_string_bytes, token, error);
    }
    std::uint64_t used() const { return used_; }

private:
    static bool over_budget(std::uint64_t position, SabError& error);

    std::uint64_t max_tokens_;
    std::uint64_t used_ = 0;
};

namespace token_detail {

// How a tag's payload is laid out.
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

inline constexpr std::array<TagInfo, 256> kTagTable = make_tag_table();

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

inline std::int64_t load_wide(const std::uint8_t* p, std::uint8_t width) {
    if (width == 8) return static_cast<std::int64_t>(load_u64le(p));
    return static_cast<std::int32_t>(load_u32le(p));
}

// The failures and the string payloads, out of line.
bool fail(SabError& error, std::string_view message, std::uint64_t offset);
bool unknown_tag(SabError& error, std::uint8_t tag, std::uint64_t offset);
bool read_string_payload(ByteView data, SabToken& token, Payload payload, std::uint64_t p, std::uint8_t width,
                         std::uint64_t max_string_bytes, SabError& error);
inline constexpr std::string_view kTruncated = "truncated payload";

}  // namespace token_detail

inline bool decode_sab_token(ByteView data, std::uint64_t position, std::uint8_t integer_width,
                             std::uint64_t max_string_bytes, SabToken& token, SabError& error) {
    using namespace token_detail;
    if (position >= data.size()) return fail(error, kTruncated, position);
    token.start = position;
    token.tag = data[position];
    const TagInfo info = kTagTable[token.tag];
    token.kind = info.kind;
    const std::uint64_t p = position + 1;
    switch (info.payload) {
        case Payload::Invalid: return unknown_tag(error, token.tag, position);
        case Payload::None:
            token.boolean = token.tag == tag::kTrue;
            token.end = p;
            return true;
        case Payload::Str8:
        case Payload::Str16:
        case Payload::StrWide:
            return read_string_payload(data, token, info.payload, p, integer_width, max_string_bytes, error);
        default: break;
    }
    const std::uint64_t n = payload_bytes(info.payload, integer_width);
    if (n > data.size() - p) return fail(error, kTruncated, p);
    const std::uint8_t* q = data.data() + p;
    switch (info.payload) {
        case Payload::U8: token.integer = q[0]; break;
        case Payload::I16: token.integer = static_cast<std::int16_t>(load_u16le(q)); break;
        case Payload::Wide: token.integer = load_wide(q, integer_width); break;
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

struct RecordIdentifier {
    std::string type_name;  // the parts joined with "-"
    std::uint64_t end = 0;  // just past the last part
};

// Identifier parts are not tokens: they charge no token budget. Fills `id`,
// whose name buffer serves record after record, or `error` and returns false.
bool read_record_identifier(ByteView data, std::uint64_t position, std::uint64_t max_string_bytes,
                            RecordIdentifier& id, SabError& error);

}  // namespace plenwick::sab
