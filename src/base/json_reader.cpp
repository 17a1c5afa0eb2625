/*
 * Parses JSON text with one cursor, pos_, which every method moves forward over the shared text_.
 * The scanners for strings, numbers, literals and whole values check syntax. The container walkers
 * keep a stack of first-element flags: each begin pushes a flag and each closing bracket pops it.
 * Every error is placed by counting lines and columns from the start of the text up to the cursor.
 * decode_u64_record drives these calls to fill a fixed list of u64 fields from an object or an
 * array, then requires that only whitespace follows.
 */
#include "base/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <vector>

#include "base/json_writer.hpp"
#include "base/text.hpp"

namespace plenwick {

namespace {
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The power of ten just above the number's magnitude: positive for numbers
// of 1 or more, zero or negative below 1. Only the sign matters, and only
// for numbers out of the double range, whose exponents are far from zero.
long long decimal_magnitude(std::string_view lexeme) {
    long long integer_digits = 0;
    long long leading_fraction_zeros = 0;
    bool seen_nonzero = false;
    bool in_fraction = false;
    std::size_t i = 0;
    if (i < lexeme.size() && lexeme[i] == '-') ++i;
    for (; i < lexeme.size() && lexeme[i] != 'e' && lexeme[i] != 'E'; ++i) {
        const char c = lexeme[i];
        if (c == '.') {
            in_fraction = true;
            continue;
        }
        // Zeros before the first non-zero digit are not integer digits, so "0.5" has none and "10"
        // has two.
        if (c != '0') seen_nonzero = true;
        if (!in_fraction && seen_nonzero) ++integer_digits;
        // Only zeros between the point and the first non-zero digit count, so "0.001" gives 2.
        if (in_fraction && !seen_nonzero) ++leading_fraction_zeros;
    }
    long long exponent = 0;
    if (i < lexeme.size()) {
        ++i;
        bool negative_exponent = false;
        if (i < lexeme.size() && (lexeme[i] == '+' || lexeme[i] == '-')) negative_exponent = lexeme[i++] == '-';
        for (; i < lexeme.size(); ++i) {
            // Capping at 2^40 keeps exponent * 10 from overflowing on very long exponents; only
            // the sign of the result is used.
            exponent = std::min<long long>(exponent * 10 + (lexeme[i] - '0'), 1LL << 40);
        }
        if (negative_exponent) exponent = -exponent;
    }
    // For "123.4e5" there are 3 integer digits and exponent 5, giving 8; for "0.00012e-400" there
    // are 3 leading fraction zeros, giving -400 - 3 = -403.
    return exponent + (integer_digits > 0 ? integer_digits : -leading_fraction_zeros);
}
}  // namespace

Error JsonReader::error_at(std::size_t index, std::string_view message) const {
    // Line is 1-based; column counts the bytes of the line up to and
    // including the offending one (0 when nothing of the line was read).
    std::size_t line = 1;
    std::size_t line_start = 0;
    // Clamping to the text's size lets error_at_next point one past the last byte without reading
    // beyond it.
    const std::size_t end = std::min(index, text_.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return Error(fmt::format("{} at line {} column {}", message, line, end - line_start));
}

// pos_ counts the bytes consumed, so error() puts the column on the last byte read and
// error_at_next() on the byte under the cursor.
Error JsonReader::error(std::string_view message) const { return error_at(pos_, message); }
Error JsonReader::error_at_next(std::string_view message) const { return error_at(pos_ + 1, message); }

std::optional<char> JsonReader::peek_token() {
    while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    return text_[pos_];
}

std::string JsonReader::float_text(double v) {
    // The same spelling the JSON writer gives the number, so a value reads
    // back in a message as it would be written: 1.0, 0.001, 1e21, 1e-7.
    std::string out;
    append_json_double(out, v);
    return out;
}

std::string JsonReader::quoted(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
                else out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
    return out;
}

Result<std::string> JsonReader::parse_string() {
    // Precondition: the cursor is on the opening quote, which is skipped without a check.
    ++pos_;  // opening quote
    std::string out;
    // Reads exactly four hex digits of either case at the cursor, and consumes them only when all
    // four are valid.
    auto hex4 = [&]() -> std::optional<std::uint32_t> {
        if (text_.size() - pos_ < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text_[pos_ + k];
            int d = is_digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return std::nullopt;
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        pos_ += 4;
        return v;
    };
    while (true) {
        if (pos_ >= text_.size()) return error("EOF while parsing a string");
        unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            // Bytes from 0x80 up are copied without decoding, so the decoded text is checked as
            // UTF-8 once, as a whole, at the closing quote.
            if (!is_valid_utf8(out)) return error("invalid unicode code point");
            return out;
        }
        // Raw control bytes are rejected, and error_at_next puts the column on the offending byte
        // itself.
        if (c < 0x20) return error_at_next("control character (\\u0000-\\u001F) found while parsing a string");
        if (c != '\\') {
            out.push_back(static_cast<char>(c));
            ++pos_;
            continue;
        }
        ++pos_;
        if (pos_ >= text_.size()) return error("EOF while parsing a string");
        char e = text_[pos_++];
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                auto u = hex4();
                if (!u) return error("invalid escape");
                char32_t cp = *u;
                // A low surrogate is rejected when it comes first.
                if (cp >= 0xDC00 && cp <= 0xDFFF) return error("lone leading surrogate in hex escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (text_.substr(pos_, 2) != "\\u") return error("unexpected end of hex escape");
                    pos_ += 2;
                    auto lo = hex4();
                    if (!lo) return error("invalid escape");
                    if (*lo < 0xDC00 || *lo > 0xDFFF) return error("lone leading surrogate in hex escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
                }
                append_utf8(out, cp);
                break;
            }
            default:
                return error("invalid escape");
        }
    }
}

Result<JsonReader::Number> JsonReader::parse_number() {
    const std::size_t start = pos_;
    bool negative = false;
    // Precondition: the cursor is on '-' or a digit, so text_[pos_] is read without a bounds
    // check; the callers in this file check this first.
    if (text_[pos_] == '-') {
        negative = true;
        ++pos_;
    }
    if (pos_ >= text_.size()) return error("EOF while parsing a value");
    if (!is_digit(text_[pos_])) return error_at_next("invalid number");
    // A leading zero must stand alone, so "0" and "0.5" pass but "01" fails at the '1'.
    if (text_[pos_] == '0') {
        ++pos_;
        if (pos_ < text_.size() && is_digit(text_[pos_])) return error_at_next("invalid number");
    } else {
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    bool is_float = false;
    // A point or an exponent needs at least one digit after it: "1." ends in the EOF error and
    // "1.e5" fails at the 'e'.
    if (pos_ < text_.size() && text_[pos_] == '.') {
        is_float = true;
        ++pos_;
        if (pos_ >= text_.size()) return error("EOF while parsing a value");
        if (!is_digit(text_[pos_])) return error_at_next("invalid number");
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        is_float = true;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ >= text_.size()) return error("EOF while parsing a value");
        if (!is_digit(text_[pos_])) return error_at_next("invalid number");
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    std::string_view lexeme = text_.substr(start, pos_ - start);
    Number n;
    // Integers are tried as u64 when non-negative and as i64 when negative, so "-0" is the integer
    // 0 in i. One that overflows its type, such as 18446744073709551616, falls through and is read
    // as the double 1.8446744073709552e19.
    if (!is_float) {
        if (negative) {
            std::int64_t v = 0;
            auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
            if (r.ec == std::errc() && r.ptr == lexeme.data() + lexeme.size()) {
                n.i = v;
                return n;
            }
        } else {
            std::uint64_t v = 0;
            auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
            if (r.ec == std::errc() && r.ptr == lexeme.data() + lexeme.size()) {
                n.u = v;
                return n;
            }
        }
    }
    double d = 0;
    auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value untouched when out of range, so the
        // lexeme's own magnitude tells overflow from underflow.
        if (decimal_magnitude(lexeme) > 0) return error("number out of range");
        d = negative ? -0.0 : 0.0;  // underflow reads as zero
    } else if (r.ec != std::errc()) {
        return error("invalid number");
    }
    // Rejects any non-finite double that got past the range check above.
    if (!std::isfinite(d)) return error("number out of range");
    n.f = d;
    return n;
}

Status JsonReader::expect_literal(std::string_view word) {
    // Compares byte by byte, so "nul" at the end of the text gives the EOF message and "nulx"
    // fails at the 'x'; bytes after the word are left for the caller to judge.
    for (char expected : word) {
        if (pos_ >= text_.size()) return error("EOF while parsing a value");
        if (text_[pos_] != expected) return error_at_next("expected ident");
        ++pos_;
    }
    return Ok{};
}

Result<std::string> JsonReader::describe_unexpected() {
    // The value is consumed in full, so the caller's error position lands just after it.
    auto c = peek_token();
    if (!c) return error("EOF while parsing a value");
    switch (*c) {
        case 'n':
            PW_TRY(expect_literal("null"));
            return std::string("null");
        case 't':
            PW_TRY(expect_literal("true"));
            return std::string("boolean `true`");
        case 'f':
            PW_TRY(expect_literal("false"));
            return std::string("boolean `false`");
        case '"': {
            PW_ASSIGN_OR_RETURN(std::string s, parse_string());
            // The decoded text is shown with debug escaping, as in string "a\nb".
            return "string " + quoted(s);
        }
        case '[':
            // Containers are only named, after skip_value has checked their syntax.
            PW_TRY(skip_value());
            return std::string("sequence");
        case '{':
            PW_TRY(skip_value());
            return std::string("map");
        default:
            if (*c == '-' || is_digit(*c)) {
                PW_ASSIGN_OR_RETURN(Number n, parse_number());
                // Which Number member is set decides the wording: 5 gives integer `5`, -3 gives
                // integer `-3`, and 1.5 gives floating point `1.5`.
                if (n.u) return fmt::format("integer `{}`", *n.u);
                if (n.i) return fmt::format("integer `{}`", *n.i);
                return fmt::format("floating point `{}`", float_text(*n.f));
            }
            return error_at_next("expected value");
    }
}

Status JsonReader::skip_value() {
    // Iterative, so that deep nesting cannot exhaust the stack.
    std::vector<char> open;
    while (true) {
        auto c = peek_token();
        if (!c) return error("EOF while parsing a value");
        if (*c == '[' || *c == '{') {
            bool is_object = *c == '{';
            ++pos_;
            auto n = peek_token();
            // An empty container is a complete value at once. For a non-empty object, its first
            // key and ':' are read here, so the loop's next pass reads that member's value.
            if (n && *n == (is_object ? '}' : ']')) {
                ++pos_;
            } else {
                open.push_back(*c);
                if (is_object) {
                    if (!n) return error("EOF while parsing an object");
                    if (*n != '"') return error_at_next("key must be a string");
                    PW_TRY(parse_string());
                    auto colon = peek_token();
                    if (!colon) return error("EOF while parsing an object");
                    if (*colon != ':') return error_at_next("expected `:`");
                    ++pos_;
                }
                continue;
            }
        } else if (*c == '"') {
            PW_TRY(parse_string());
        } else if (*c == 'n') {
            PW_TRY(expect_literal("null"));
        } else if (*c == 't') {
            PW_TRY(expect_literal("true"));
        } else if (*c == 'f') {
            PW_TRY(expect_literal("false"));
        } else if (*c == '-' || is_digit(*c)) {
            PW_TRY(parse_number());
        } else {
            return error_at_next("expected value");
        }
        // After a complete value: close containers or move to the next element.
        while (!open.empty()) {
            bool is_object = open.back() == '{';
            auto n = peek_token();
            if (!n) return error(is_object ? "EOF while parsing an object" : "EOF while parsing a list");
            if (*n == (is_object ? '}' : ']')) {
                ++pos_;
                open.pop_back();
                continue;
            }
            if (*n != ',') return error_at_next(is_object ? "expected `,` or `}`" : "expected `,` or `]`");
            ++pos_;
            auto after = peek_token();
            // A closer straight after a comma is a trailing comma in either kind of container.
            if (after && *after == (is_object ? '}' : ']')) return error_at_next("trailing comma");
            if (is_object) {
                if (!after) return error("EOF while parsing a value");
                if (*after != '"') return error_at_next("key must be a string");
                PW_TRY(parse_string());
                auto colon = peek_token();
                if (!colon) return error("EOF while parsing an object");
                if (*colon != ':') return error_at_next("expected `:`");
                ++pos_;
            }
            break;
        }
        // Returns once the top-level value is complete; while containers stay open, the outer loop
        // reads the next value.
        if (open.empty()) return Ok{};
    }
}

Result<std::uint64_t> JsonReader::read_u64() {
    auto c = peek_token();
    if (!c) return error("EOF while parsing a value");
    if (*c == '-' || is_digit(*c)) {
        PW_ASSIGN_OR_RETURN(Number n, parse_number());
        // Only an integer that fits u64 succeeds: -1 gives an invalid value, while 1.5 and 1e2
        // give an invalid type as floating point.
        if (n.u) return *n.u;
        if (n.i) return error(fmt::format("invalid value: integer `{}`, expected u64", *n.i));
        return error(fmt::format("invalid type: floating point `{}`, expected u64", float_text(*n.f)));
    }
    // Anything that is not a number is named by describe_unexpected, as in invalid type: null,
    // expected u64.
    PW_ASSIGN_OR_RETURN(std::string found, describe_unexpected());
    return error(fmt::format("invalid type: {}, expected u64", found));
}

bool JsonReader::first_element() const {
    // The flag stack must hold an open container; begin_object and begin_array push flags and
    // close_container pops them.
    if (first_element_.empty()) internal_fault("JsonReader: element read outside a container");
    return first_element_.back();
}

void JsonReader::close_container() {
    if (first_element_.empty()) internal_fault("JsonReader: container closed twice");
    first_element_.pop_back();
}

Status JsonReader::begin_object() {
    // Precondition: the cursor is on '{'; the byte is skipped without a check and a fresh flag
    // waits for next_key.
    ++pos_;
    first_element_.push_back(true);
    return Ok{};
}

Result<std::optional<std::string>> JsonReader::next_key() {
    auto c = peek_token();
    if (!c) return error("EOF while parsing an object");
    // A '}' ends the object whether or not members came before it, and pops its flag.
    if (*c == '}') {
        ++pos_;
        close_container();
        return std::optional<std::string>();
    }
    // Members after the first need a comma, and a '}' straight after that comma is a trailing
    // comma.
    if (!first_element()) {
        if (*c != ',') return error_at_next("expected `,` or `}`");
        ++pos_;
        c = peek_token();
        if (!c) return error("EOF while parsing a value");
        if (*c == '}') return error_at_next("trailing comma");
    }
    // Cleared before the key is checked, so each later call expects a comma.
    first_element_.back() = false;
    if (*c != '"') return error_at_next("key must be a string");
    PW_ASSIGN_OR_RETURN(std::string key, parse_string());
    auto colon = peek_token();
    if (!colon) return error("EOF while parsing an object");
    if (*colon != ':') return error_at_next("expected `:`");
    ++pos_;
    return std::optional<std::string>(std::move(key));
}

Status JsonReader::begin_array() {
    // As in begin_object: the '[' is skipped without a check and a fresh flag waits for
    // has_next_element.
    ++pos_;
    first_element_.push_back(true);
    return Ok{};
}

Result<bool> JsonReader::has_next_element() {
    auto c = peek_token();
    if (!c) return error("EOF while parsing a list");
    if (*c == ']') {
        ++pos_;
        close_container();
        return false;
    }
    if (!first_element()) {
        if (*c != ',') return error_at_next("expected `,` or `]`");
        ++pos_;
        c = peek_token();
        // If the text ends after the comma this still returns true, and reading the element then
        // reports the EOF.
        if (c && *c == ']') return error_at_next("trailing comma");
    }
    first_element_.back() = false;
    return true;
}

Status JsonReader::end_array() {
    // For a fixed count of elements: one more element gives trailing characters, while ','
    // followed by ']' gives trailing comma.
    auto c = peek_token();
    if (!c) return error("EOF while parsing a list");
    if (*c == ']') {
        ++pos_;
        close_container();
        return Ok{};
    }
    if (*c == ',') {
        ++pos_;
        auto n = peek_token();
        if (n && *n == ']') return error_at_next("trailing comma");
        return error_at_next("trailing characters");
    }
    return error_at_next("trailing characters");
}

Status JsonReader::end_of_input() {
    // Any non-whitespace byte after the top-level value fails, with the column on that byte.
    if (peek_token()) return error_at_next("trailing characters");
    return Ok{};
}

Status decode_u64_record(std::string_view text, std::string_view struct_name,
                         std::span<const std::string_view> field_names, std::span<std::uint64_t> values) {
    // Values are written only for the fields found, so a slot keeps whatever the caller put there
    // when its field is absent.
    JsonReader reader(text);
    auto c = reader.peek_token();
    if (!c) return reader.error("EOF while parsing a value");
    if (*c == '{') {
        PW_TRY(reader.begin_object());
        // Records the fields already read, so a repeated key fails as a duplicate even when its
        // value is the same.
        std::vector<bool> seen(field_names.size(), false);
        while (true) {
            PW_ASSIGN_OR_RETURN(std::optional<std::string> key, reader.next_key());
            if (!key) break;
            std::size_t index = field_names.size();
            // Linear search over the names; an unmatched key leaves index equal to the size, which
            // marks it unknown.
            for (std::size_t i = 0; i < field_names.size(); ++i)
                if (field_names[i] == *key) index = i;
            if (index == field_names.size()) {
                std::string expected;
                for (std::size_t i = 0; i < field_names.size(); ++i) {
                    if (i) expected += ", ";
                    expected += fmt::format("`{}`", field_names[i]);
                }
                // The message lists every field in order, as in unknown field `x`, expected one of
                // `a`, `b`, and its position is just after the key's ':'.
                return reader.error(fmt::format("unknown field `{}`, expected one of {}", *key, expected));
            }
            if (seen[index]) return reader.error(fmt::format("duplicate field `{}`", *key));
            seen[index] = true;
            PW_ASSIGN_OR_RETURN(values[index], reader.read_u64());
        }
    } else if (*c == '[') {
        PW_TRY(reader.begin_array());
        std::size_t index = 0;
        bool closed = false;
        // Reads at most one element per field; a shorter array closes early and leaves the later
        // slots untouched.
        while (index < field_names.size()) {
            PW_ASSIGN_OR_RETURN(bool more, reader.has_next_element());
            if (!more) {
                closed = true;
                break;
            }
            PW_ASSIGN_OR_RETURN(values[index], reader.read_u64());
            ++index;
        }
        // An array of exactly the field count still needs its ']', and a longer one fails in
        // end_array.
        if (!closed) PW_TRY(reader.end_array());
    } else {
        // The top level is neither '{' nor '[', so the value found is named, as in invalid type:
        // integer `3`, expected struct followed by struct_name.
        PW_ASSIGN_OR_RETURN(std::string found, reader.describe_unexpected());
        return reader.error(fmt::format("invalid type: {}, expected struct {}", found, struct_name));
    }
    return reader.end_of_input();
}

}  // namespace plenwick
