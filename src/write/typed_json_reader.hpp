// The typed readers of the module's own JSON inputs: one forward pass over
// the text with a JsonReader, records read from an object (each key once, in
// any order) or from an array (fields in declared order), and messages in one
// wording ("invalid type: {} expected {}", "missing field `{}`", ...), each
// followed by the position where the reader stopped.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/json_reader.hpp"

namespace plenwick::write::typed_json {

// Opening the 128th array or object at once fails.
constexpr int kMaxDepth = 128;

// Carries the reader and the current nesting depth; enter raises depth, and each closing ']' or
// '}' consumed by next_element, close_array or next_key lowers it again.
struct Ctx {
    JsonReader r;
    int depth = 0;
};

// A JSON number can only begin with '-' or a digit; any other token is reported as an invalid type
// instead of being passed to parse_number.
inline bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// What stands at the cursor, in the words of "invalid type: {}". Arrays and
// objects are named without being read.
inline Result<std::string> found(Ctx& c) {
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a value");
    if (*next == '[') return std::string("sequence");
    if (*next == '{') return std::string("map");
    return c.r.describe_unexpected();
}

inline Error invalid_type(Ctx& c, std::string_view expected) {
    // If even describing the token fails, for example at end of input, that error is returned
    // instead of the type message.
    auto what = found(c);
    if (!what) return std::move(what).take_error();
    return c.r.error(fmt::format("invalid type: {}, expected {}", *what, expected));
}

inline Status enter(Ctx& c) {
    // Depth is raised before the check, so with kMaxDepth 128 the 128th nested opener fails, and
    // the error points at that opener, which is still unconsumed.
    if (++c.depth >= kMaxDepth) return c.r.error_at_next("recursion limit exceeded");
    c.r.bump();
    return Ok{};
}

// The next element of an array whose '[' was consumed; false after ']'.
inline Result<bool> next_element(Ctx& c, bool& first) {
    // first belongs to the caller and turns false after the first element, so separators are
    // required from the second element on: '[1 2]' fails with expected `,` or `]`, and '[1,]' with
    // trailing comma.
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a list");
    if (*next == ']') {
        c.r.bump();
        --c.depth;
        return false;
    }
    if (!first) {
        if (*next != ',') return c.r.error_at_next("expected `,` or `]`");
        c.r.bump();
        next = c.r.peek_token();
        if (!next) return c.r.error("EOF while parsing a value");
        if (*next == ']') return c.r.error_at_next("trailing comma");
    }
    first = false;
    return true;
}

// After the last value of a fixed-length array: only ']' may follow.
inline Status close_array(Ctx& c) {
    // Used once exactly N elements are read: with N = 2, '[1,2,]' reports a trailing comma and
    // '[1,2,3]' trailing characters.
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a list");
    if (*next == ']') {
        c.r.bump();
        --c.depth;
        return Ok{};
    }
    if (*next == ',') {
        c.r.bump();
        auto after = c.r.peek_token();
        if (after && *after == ']') return c.r.error_at_next("trailing comma");
    }
    return c.r.error_at_next("trailing characters");
}

// The next key of an object whose '{' was consumed, with its ':'; nullopt after '}'.
inline Result<std::optional<std::string>> next_key(Ctx& c, bool& first) {
    // Consumes the key and its ':' but leaves the value for the caller; a non-string key such as
    // '{1:2}' fails only after the separator checks.
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing an object");
    if (*next == '}') {
        c.r.bump();
        --c.depth;
        return std::optional<std::string>();
    }
    if (!first) {
        if (*next != ',') return c.r.error_at_next("expected `,` or `}`");
        c.r.bump();
        next = c.r.peek_token();
        if (!next) return c.r.error("EOF while parsing a value");
        if (*next == '}') return c.r.error_at_next("trailing comma");
    }
    first = false;
    if (*next != '"') return c.r.error_at_next("key must be a string");
    PW_ASSIGN_OR_RETURN(std::string key, c.r.parse_string());
    auto colon = c.r.peek_token();
    if (!colon) return c.r.error("EOF while parsing an object");
    if (*colon != ':') return c.r.error_at_next("expected `:`");
    c.r.bump();
    return std::optional<std::string>(std::move(key));
}

// `a`, `a` or `b`, one of `a`, `b`, `c`
inline std::string name_list(std::span<const std::string_view> names) {
    // A single name gets no prefix; two are joined by ' or '; three or more get 'one of ' and
    // commas.
    std::string out;
    if (names.size() > 2) out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += names.size() == 2 ? " or " : ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

// ---- scalar values --------------------------------------------------------

inline Status read_f64(Ctx& c, double& out) {
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a value");
    if (!starts_number(*next)) return invalid_type(c, "f64");
    PW_ASSIGN_OR_RETURN(JsonReader::Number n, c.r.parse_number());
    // Integers parsed as unsigned or signed are converted to double; only when neither is present
    // is the float member read.
    out = n.u ? static_cast<double>(*n.u) : n.i ? static_cast<double>(*n.i) : *n.f;
    return Ok{};
}

inline Result<std::uint64_t> read_unsigned(Ctx& c, std::uint64_t max, std::string_view type_name) {
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a value");
    if (!starts_number(*next)) return invalid_type(c, type_name);
    PW_ASSIGN_OR_RETURN(JsonReader::Number n, c.r.parse_number());
    // Only an unsigned parse within max succeeds: for u32, 4294967296 gives invalid value, -1
    // gives invalid value integer `-1`, and 1.5 gives invalid type floating point.
    if (n.u && *n.u <= max) return *n.u;
    if (n.u) return c.r.error(fmt::format("invalid value: integer `{}`, expected {}", *n.u, type_name));
    if (n.i) return c.r.error(fmt::format("invalid value: integer `{}`, expected {}", *n.i, type_name));
    return c.r.error(
        fmt::format("invalid type: floating point `{}`, expected {}", JsonReader::float_text(*n.f), type_name));
}

inline Status read_index(Ctx& c, std::uint64_t& out) {
    // max is UINT64_MAX, so any unsigned integer is accepted.
    PW_ASSIGN_OR_RETURN(out, read_unsigned(c, UINT64_MAX, "usize"));
    return Ok{};
}

inline Status read_u32(Ctx& c, std::uint32_t& out) {
    PW_ASSIGN_OR_RETURN(std::uint64_t v, read_unsigned(c, UINT32_MAX, "u32"));
    out = static_cast<std::uint32_t>(v);
    return Ok{};
}

inline Status read_bool(Ctx& c, bool& out) {
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a value");
    if (*next != 't' && *next != 'f') return invalid_type(c, "a boolean");
    // After the first-character check, the reader's description of the token decides the value:
    // only the text boolean `true` sets true.
    PW_ASSIGN_OR_RETURN(std::string word, c.r.describe_unexpected());
    out = word == "boolean `true`";
    return Ok{};
}

inline Status read_string(Ctx& c, std::string& out) {
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a value");
    if (*next != '"') return invalid_type(c, "a string");
    PW_ASSIGN_OR_RETURN(out, c.r.parse_string());
    return Ok{};
}

// ---- fixed arrays and lists ----------------------------------------------

template <class T, std::size_t N, class ReadElement>
inline Status read_fixed(Ctx& c, std::array<T, N>& out, std::string_view expected, ReadElement read_element) {
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a value");
    if (*next != '[') return invalid_type(c, expected);
    PW_TRY(enter(c));
    bool first = true;
    // Needs exactly N elements: with N = 3, '[1,2]' fails as invalid length 2, and a fourth
    // element is caught by close_array.
    for (std::size_t i = 0; i < N; ++i) {
        PW_ASSIGN_OR_RETURN(bool more, next_element(c, first));
        if (!more) return c.r.error(fmt::format("invalid length {}, expected {}", i, expected));
        PW_TRY(read_element(c, out[i]));
    }
    return close_array(c);
}

template <std::size_t N>
inline Status read_floats(Ctx& c, std::array<double, N>& out) {
    // expected reads, for example, 'an array of length 3' in both the type error and the length
    // error.
    return read_fixed(c, out, fmt::format("an array of length {}", N), read_f64);
}

template <class T, class ReadElement>
inline Status read_list(Ctx& c, std::vector<T>& out, ReadElement read_element) {
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a value");
    if (*next != '[') return invalid_type(c, "a sequence");
    PW_TRY(enter(c));
    bool first = true;
    while (true) {
        PW_ASSIGN_OR_RETURN(bool more, next_element(c, first));
        if (!more) return Ok{};
        // Elements are appended to whatever out already holds; each is default-constructed before
        // read_element fills it.
        T& element = out.emplace_back();
        PW_TRY(read_element(c, element));
    }
}

// ---- records ---------------------------------------------------------------

template <class T>
struct FieldDef {
    // read parses one value into its own member of the whole record, which is why every field
    // shares the record type T.
    std::string_view name;
    Status (*read)(Ctx&, T&);
};

template <class T, std::size_t N>
inline Status read_record(Ctx& c, T& out, std::string_view name, const std::array<FieldDef<T>, N>& fields) {
    // Accepts two shapes: an object whose keys may come in any order but each exactly once, or an
    // array giving every field by position.
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a value");
    if (*next == '{') {
        PW_TRY(enter(c));
        std::bitset<N> seen;
        bool first = true;
        while (true) {
            PW_ASSIGN_OR_RETURN(std::optional<std::string> key, next_key(c, first));
            if (!key) break;
            std::size_t index = N;
            for (std::size_t i = 0; i < N; ++i)
                if (fields[i].name == *key) index = i;
            if (index == N) {
                std::array<std::string_view, N> names;
                for (std::size_t i = 0; i < N; ++i) names[i] = fields[i].name;
                return c.r.error(fmt::format("unknown field `{}`, expected {}", *key, name_list(names)));
            }
            // seen marks the fields already read; a repeated key is rejected here, and an absent
            // field after the closing '}'.
            if (seen[index]) return c.r.error(fmt::format("duplicate field `{}`", *key));
            seen[index] = true;
            PW_TRY(fields[index].read(c, out));
        }
        for (std::size_t i = 0; i < N; ++i)
            if (!seen[i]) return c.r.error(fmt::format("missing field `{}`", fields[i].name));
        return Ok{};
    }
    if (*next == '[') {
        PW_TRY(enter(c));
        bool first = true;
        // The array form maps position i to fields[i]; too few elements fail as, e.g., invalid
        // length 1, expected struct P with 2 elements, and too many are caught by close_array.
        for (std::size_t i = 0; i < N; ++i) {
            PW_ASSIGN_OR_RETURN(bool more, next_element(c, first));
            if (!more)
                return c.r.error(fmt::format("invalid length {}, expected struct {} with {} elements", i, name, N));
            PW_TRY(fields[i].read(c, out));
        }
        return close_array(c);
    }
    // Any token other than '{' or '[' is reported against struct followed by the record name.
    return invalid_type(c, fmt::format("struct {}", name));
}

}  // namespace plenwick::write::typed_json
