/*
 * Writes JSON text into a growing buffer, out_, under a byte limit. Each write goes through fits,
 * and the first piece that would pass the limit marks the writer failed; after that, writes are
 * dropped and status() returns the limit message. Commas come from a stack of first-element flags
 * and an after-key flag, both consulted by before_value. With sharing on, long strings are escaped
 * once into shared_ and recorded as splices, which are positions in out_ where a held literal
 * belongs. finish joins the text and the literals into one string, while finish_spliced hands them
 * over apart as a SplicedJson.
 */
#include "base/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/hex.hpp"

namespace plenwick {

ShortestDigits shortest_digits(double v) {
    // std::to_chars in scientific form with no precision gives the shortest digits that read back
    // to the same double, as in 1234.5 becoming "1.2345e+03".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    ShortestDigits out;
    std::size_t i = 0;
    if (sci[i] == '-') {
        out.negative = true;
        ++i;
    }
    for (; i < sci.size() && sci[i] != 'e'; ++i) {
        if (sci[i] != '.') out.digits.push_back(sci[i]);
    }
    int exp10 = 0;
    // Skips an explicit '+', since from_chars for int accepts '-' but not '+'.
    std::from_chars(sci.data() + i + 1 + (sci[i + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
    // point is where the decimal point falls, counted from the left of the digits: "1.2345e+03"
    // gives digits 12345 and point 4, and "1e-03" gives point -2.
    out.point = exp10 + 1;
    return out;
}

void append_json_double(std::string& out, double v) {
    // Laid out by the rules of the ryu formatter: plain decimals while the
    // point lies from 5 places left of the digits to 16 right of them,
    // scientific notation ("1e21", "1.5e-7") outside that.
    const ShortestDigits s = shortest_digits(v);
    const std::string& digits = s.digits;
    const int length = static_cast<int>(digits.size());
    const int kk = s.point;
    if (s.negative) out.push_back('-');
    // Integer values: 100 has digits 1 and point 3, so two zeros are padded and ".0" is added,
    // giving 100.0; zero gives 0.0.
    if (length <= kk && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(kk - length), '0');
        out += ".0";
    } else if (0 < kk && kk <= 16) {
        out.append(digits, 0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(kk));
    } else if (-5 < kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        // Scientific form uses exponent point - 1: digits 1 with point 22 give 1e21, and digits 15
        // with point -6 give 1.5e-7.
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        char eb[16];
        auto er = std::to_chars(eb, eb + sizeof eb, kk - 1);
        out.append(eb, er.ptr);
    }
}

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Runs of bytes that need no escape, including 0x7f and every byte from 0x80 up, are
        // copied in one append when the next escape or the end is reached.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

std::uint64_t SplicedJson::size() const {
    std::uint64_t n = text.size();
    // Each splice adds its literal's length, since the literal is not part of text.
    for (const Splice& s : splices) n += shared[s.shared].size();
    return n;
}

std::string SplicedJson::joined() const {
    std::string out;
    out.reserve(size());
    std::size_t from = 0;
    // Splices are in rising position order because each records out_.size() when it is made, so
    // from only moves forward; for text "[]" and one splice at 1, the result is "[" + literal +
    // "]".
    for (const Splice& s : splices) {
        out.append(text, from, s.at - from);
        out += shared[s.shared];
        from = s.at;
    }
    out.append(text, from);
    return out;
}

// Whether `bytes` more fit under the limit; the first that do not fail the writer.
bool JsonWriter::fits(std::size_t bytes) {
    if (failed_) return false;
    // Written as a subtraction so that size() + bytes cannot overflow; failed_ then stays set and
    // every later write is dropped.
    if (bytes > limit_ || size() > limit_ - bytes) {
        failed_ = true;
        return false;
    }
    return true;
}

bool JsonWriter::append(std::string_view piece) {
    if (!fits(piece.size())) return false;
    out_.append(piece);
    return true;
}

// A long string value: its literal is kept once, and this place in the text
// refers to it. Held strings are found by their own text, so a value written
// again costs a hash and a comparison, not another escaping and copy.
void JsonWriter::shared_string(std::string_view s) {
    if (failed_) return;
    std::size_t index = 0;
    if (auto found = shared_index_.find(s); found != shared_index_.end()) {
        index = found->second;
        // A repeat still counts against the limit by the literal's full length.
        if (!fits(shared_[index].size())) return;
    } else {
        std::string literal;
        literal.reserve(s.size() + 2);
        append_json_string(literal, s);
        if (!fits(literal.size())) return;
        index = shared_.size();
        const std::string& held = shared_.emplace_back(std::move(literal));
        // Escaping only lengthens, so a literal two quotes longer than the
        // text holds the text itself between them; only a text that needed
        // escaping is kept apart as the key.
        const std::string_view key = held.size() == s.size() + 2
                                         ? std::string_view(held).substr(1, s.size())
                                         : std::string_view(escaped_keys_.emplace_back(s));
        // The key views point into stored strings, so those strings must stay where they are while
        // shared_index_ holds them.
        shared_index_.emplace(key, index);
    }
    spliced_bytes_ += shared_[index].size();
    // The splice records where in out_ the literal belongs; nothing is written to out_ itself.
    splices_.push_back({out_.size(), index});
}

void JsonWriter::before_value() {
    // The value right after a key takes no comma; in a container, each element but the first is
    // preceded by one; at the top level nothing is added.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) append(",");
        first_.back() = false;
    }
}

void JsonWriter::open(char c) {
    before_value();
    append(std::string_view(&c, 1));
    // The new container starts with its first element still to come; close() does not call
    // before_value, so a closer never takes a comma.
    first_.push_back(true);
}

void JsonWriter::close(char c) {
    if (first_.empty()) internal_fault("JsonWriter: close without open");
    first_.pop_back();
    append(std::string_view(&c, 1));
}

void JsonWriter::key(std::string_view k) {
    // Keys go through before_value, so the comma between members comes before the key, and the
    // value's own before_value only clears after_key_.
    before_value();
    std::string piece;
    append_json_string(piece, k);
    piece.push_back(':');
    append(piece);
    after_key_ = true;
}

void JsonWriter::null_value() {
    before_value();
    append("null");
}

void JsonWriter::value(bool b) {
    before_value();
    append(b ? "true" : "false");
}

void JsonWriter::value(std::string_view s) {
    before_value();
    // With sharing on, strings of at least kSharedStringBytes go to shared_string instead of being
    // escaped into out_.
    if (share_ && s.size() >= kSharedStringBytes) return shared_string(s);
    std::string piece;
    piece.reserve(s.size() + 2);
    append_json_string(piece, s);
    append(piece);
}

void JsonWriter::value(double d) {
    before_value();
    // NaN and the infinities have no JSON spelling, so they are written as null.
    if (!std::isfinite(d)) {
        append("null");
        return;
    }
    std::string piece;
    append_json_double(piece, d);
    append(piece);
}

void JsonWriter::integer(std::int64_t bits, bool is_signed) {
    before_value();
    char buf[24];
    // Unsigned values arrive as the same bits, so -1 with is_signed false prints
    // 18446744073709551615; 24 bytes hold the 20 digits of a u64 or a sign and 19 digits.
    auto res = is_signed ? std::to_chars(buf, buf + sizeof buf, bits)
                         : std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(bits));
    append(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

void JsonWriter::hex_value(ByteView bytes) {
    before_value();
    std::string piece;
    piece.reserve(bytes.size() * 2 + 2);
    piece.push_back('"');
    piece += bytes_to_hex(bytes);
    piece.push_back('"');
    append(piece);
}

void JsonWriter::raw_value(std::string_view json) {
    // Appended as given, so the caller supplies a complete JSON value.
    before_value();
    append(json);
}

Status JsonWriter::status() const {
    if (failed_) return Error(limit_message_);
    return Ok{};
}

const std::string& JsonWriter::text() const {
    // Once any splice exists, out_ alone lacks the held literals, so text() is only for writers
    // that have none.
    if (!splices_.empty()) internal_fault("JsonWriter: text of a writer holding strings apart");
    return out_;
}

void JsonWriter::check_finished() const {
    // Each opened container must be closed, and no key may be left without its value.
    if (!first_.empty() || after_key_) internal_fault("JsonWriter: unfinished document");
}

Result<std::string> JsonWriter::finish() && {
    PW_TRY(status());
    check_finished();
    if (splices_.empty()) return std::move(out_);
    // With splices present, the spliced form is built and then joined into one string.
    return std::move(*this).finish_spliced()->joined();
}

Result<SplicedJson> JsonWriter::finish_spliced() && {
    PW_TRY(status());
    check_finished();
    SplicedJson out;
    out.text = std::move(out_);
    out.splices = std::move(splices_);
    out.shared.reserve(shared_.size());
    // The index's keys view into shared_ and escaped_keys_, so the index and the copied keys are
    // dropped before the literals move out.
    shared_index_.clear();
    escaped_keys_.clear();
    for (std::string& literal : shared_) out.shared.push_back(std::move(literal));
    shared_.clear();
    return out;
}

}  // namespace plenwick
