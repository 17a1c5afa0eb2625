// The streaming JSON writer of every result: compact, keys in the order the
// caller writes them, standard string escaping, byte runs as lower-case hex,
// non-finite floats as null and finite floats in their shortest round-trip
// spelling (1.0, 2.5, 0.001, 1e21, 1e-7).
//
// A byte limit can be set; the first write that would pass it fails, leaves
// the output as it was, and makes the writer's status that failure. Later
// writes are ignored, so callers check the status once at the end.
//
// A writer can also hold its long string values once each (`share_long_strings`):
// a text that the output repeats in many places, such as the document's source
// identifier in every evidence object, then costs its length once beside the
// output, and the caller takes the text in pieces (`finish_spliced`). The byte
// limit counts every place such a value stands.
#pragma once

#include <concepts>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace plenwick {

// The shortest decimal digits that read back as a finite double `v`, and the
// decimal exponent of the first digit: v = 0.d1d2d3... x 10^(point).
struct ShortestDigits {
    bool negative = false;
    std::string digits;
    int point = 0;  // position of the decimal point relative to the first digit
};
ShortestDigits shortest_digits(double v);

// Appends the shortest round-trip spelling of a finite double.
void append_json_double(std::string& out, double v);
// Appends a JSON string literal with standard escaping.
void append_json_string(std::string& out, std::string_view s);

// A JSON text handed over in pieces: `text` without its long string values,
// and where each of them stands. Every distinct long string is held once in
// `shared`, however often the text repeats it, so a caller that builds its own
// string from the pieces (a Python str) pays for each repeated value once
// beside the finished text.
struct SplicedJson {
    struct Splice {
        std::size_t at = 0;      // byte offset in `text` where the literal stands
        std::size_t shared = 0;  // index into `shared`
    };
    std::string text;
    std::vector<Splice> splices;      // in text order
    std::vector<std::string> shared;  // JSON string literals, quoted and escaped

    // Bytes of the whole text, each literal counted wherever it stands.
    std::uint64_t size() const;
    // The whole text as one string.
    std::string joined() const;
};

class JsonWriter {
public:
    static constexpr std::string_view kDefaultLimitMessage = "JSON output byte limit exceeded";

    JsonWriter() = default;
    JsonWriter(std::uint64_t limit, std::string limit_message)
        : limit_(limit), limit_message_(std::move(limit_message)) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view k);

    void null_value();
    void value(bool b);
    void value(std::string_view s);
    void value(const char* s) { value(std::string_view(s)); }
    void value(const std::string& s) { value(std::string_view(s)); }
    void value(double d);
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    void value(I i) {
        if constexpr (std::is_signed_v<I>) integer(static_cast<std::int64_t>(i), true);
        else integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(i)), false);
    }
    // An enum with a word table (a `word(E)` found by argument-dependent
    // lookup) is written as its word.
    template <class E>
        requires(std::is_enum_v<E> && requires(E e) {
            { word(e) } -> std::convertible_to<std::string_view>;
        })
    void value(E e) {
        value(std::string_view(word(e)));
    }
    template <class T>
    void value(const std::optional<T>& v) {
        if (v) value(*v);
        else null_value();
    }
    // A byte run as a string of lower-case hex digits.
    void hex_value(ByteView bytes);
    // Pre-serialised JSON, inserted as one value.
    void raw_value(std::string_view json);

    template <class T>
    void field(std::string_view k, const T& v) { key(k); value(v); }
    void field(std::string_view k, const char* v) { key(k); value(v); }
    void null_field(std::string_view k) { key(k); null_value(); }

    // String values of at least this many bytes are held once each from now on.
    static constexpr std::size_t kSharedStringBytes = 1024;
    void share_long_strings() { share_ = true; }

    bool ok() const { return !failed_; }
    Status status() const;
    // The text so far; only for a writer that has held no string apart.
    const std::string& text() const;
    // Bytes written so far, each held string counted wherever it stands.
    std::uint64_t size() const { return out_.size() + spliced_bytes_; }
    // The finished text, or the writer's failure.
    Result<std::string> finish() &&;
    // The finished text in pieces, or the writer's failure.
    Result<SplicedJson> finish_spliced() &&;

private:
    void open(char c);
    void close(char c);
    void integer(std::int64_t bits, bool is_signed);
    void before_value();
    bool fits(std::size_t bytes);
    bool append(std::string_view piece);
    void shared_string(std::string_view s);
    void check_finished() const;

    std::string out_;
    std::vector<bool> first_;  // one flag per open container: no element written yet
    bool after_key_ = false;
    std::uint64_t limit_ = UINT64_MAX;
    std::string limit_message_ = std::string(kDefaultLimitMessage);
    bool failed_ = false;
    bool share_ = false;
    std::uint64_t spliced_bytes_ = 0;
    std::vector<SplicedJson::Splice> splices_;
    std::deque<std::string> shared_;  // the held literals; a deque never moves them
    std::deque<std::string> escaped_keys_;  // the text of each held literal that needed escaping
    // A held string's text (viewing shared_ or escaped_keys_) -> its index.
    std::unordered_map<std::string_view, std::size_t> shared_index_;
};

}  // namespace plenwick
