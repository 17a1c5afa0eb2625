// A pull reader of JSON text for the typed decoders of the module's own JSON
// inputs. It tracks line and column so that every message ends with
// " at line L column C", and it spells its messages the way the typed
// decoders' callers expect them ("invalid type: null, expected u64",
// "unknown field `x`, expected one of `a`, `b`", "trailing characters", ...).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace plenwick {

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    struct Number {
        // Exactly one is set: a non-negative integer that fits u64, a negative
        // integer that fits i64, or any other number as a double.
        std::optional<std::uint64_t> u;
        std::optional<std::int64_t> i;
        std::optional<double> f;
    };

    // Skips JSON whitespace and returns the next byte without consuming it,
    // or nullopt at the end of the text.
    std::optional<char> peek_token();
    void bump() { ++pos_; }
    std::size_t position() const { return pos_; }

    // A message followed by the position of the byte just read (or of the
    // byte at the cursor when `at_next` is set).
    Error error(std::string_view message) const;
    Error error_at_next(std::string_view message) const;

    // Syntax: parse one string literal (cursor on its opening quote).
    Result<std::string> parse_string();
    // Syntax: parse one number (cursor on its first byte).
    Result<Number> parse_number();
    // Reads a u64 value; other values give the invalid type/value messages.
    Result<std::uint64_t> read_u64();
    // Skips any one value, checking its syntax.
    Status skip_value();
    // What was found, in the wording of "invalid type: {found}, expected {}".
    // Consumes the value.
    Result<std::string> describe_unexpected();

    // Object iteration: call begin_object() with the cursor on '{', then
    // next_key() until it yields nullopt. next_key() also consumes the ':'.
    Status begin_object();
    Result<std::optional<std::string>> next_key();
    // Array iteration: begin_array() on '[', then has_next_element() before each element.
    Status begin_array();
    Result<bool> has_next_element();
    // After a fixed number of elements: the closing ']' must follow.
    Status end_array();
    // After the one top-level value: only whitespace may follow.
    Status end_of_input();

    // Float spelled the way the decoders' messages show numbers ("1.0", "0.001", "1e21",
    // "1.8446744073709552e19"): the JSON writer's shortest round-trip form.
    static std::string float_text(double v);
    // A text in double quotes with debug escaping, as in `string "x"`.
    static std::string quoted(std::string_view s);

private:
    Error error_at(std::size_t index, std::string_view message) const;
    Status expect_literal(std::string_view word);
    bool first_element() const;
    void close_container();

    std::string_view text_;
    std::size_t pos_ = 0;
    // One flag per open container: whether its first element is still to come.
    std::vector<bool> first_element_;
};

// Typed decoder of a record whose fields are all u64: object form (keys are
// field names, each at most once, missing keys keep their defaults) or array
// form (fields in declaration order, shorter arrays keep the remaining defaults).
Status decode_u64_record(std::string_view text, std::string_view struct_name,
                         std::span<const std::string_view> field_names, std::span<std::uint64_t> values);

}  // namespace plenwick
