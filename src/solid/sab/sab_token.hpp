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
bool decode_sab_token(ByteView data, std::uint64_t position, std::uint8_t integer_width,
                      std::uint64_t max_string_bytes, SabToken& token, SabError& error);

// Counts tokens against a budget, charging each one before its tag byte is read.
class TokenBudget {
public:
    explicit TokenBudget(std::uint64_t max_tokens) : max_tokens_(max_tokens) {}

    SabResult<SabToken> read(ByteView data, std::uint64_t position, std::uint8_t integer_width,
                             std::uint64_t max_string_bytes);
    bool next(ByteView data, std::uint64_t position, std::uint8_t integer_width, std::uint64_t max_string_bytes,
              SabToken& token, SabError& error);
    std::uint64_t used() const { return used_; }

private:
    std::uint64_t max_tokens_;
    std::uint64_t used_ = 0;
};

struct RecordIdentifier {
    std::string type_name;  // the parts joined with "-"
    std::uint64_t end = 0;  // just past the last part
};

// Identifier parts are not tokens: they charge no token budget.
SabResult<RecordIdentifier> read_record_identifier(ByteView data, std::uint64_t position,
                                                   std::uint64_t max_string_bytes);

}  // namespace plenwick::sab
