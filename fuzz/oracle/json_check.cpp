/*
 * A recursive-descent checker that accepts a text only when it is exactly one JSON value.
 * JsonCheck moves one cursor, pos_, through the text, and every method shares it. value looks at
 * the first character that is not whitespace and hands off to container, string, literal or
 * number. Each of these moves pos_ past what it accepted and returns false at the first mismatch.
 * json_is_well_formed builds a new checker for each call, so no state carries over from one text
 * to the next.
 */
#include "oracle/json_check.hpp"

#include <cstddef>
#include <cstdint>

namespace plenwick::fuzz {

namespace {

class JsonCheck {
public:
    explicit JsonCheck(std::string_view t) : t_(t) {}

    // value stops right after the value, so text left over after whitespace fails the check: for
    // "1 2" the cursor stops on the '2', which is not the end.
    bool valid() { return value(0) && (skip_ws(), pos_ == t_.size()); }

private:

    // Each nested container adds one to the depth, and input nested more than 1000 levels deep is
    // rejected.
    static constexpr int kMaxDepth = 1000;

    bool at_end() const { return pos_ >= t_.size(); }
    // At the end of the text this returns '\0', which matches no expected character, so each
    // caller fails there instead of reading past the end.
    char peek() const { return at_end() ? '\0' : t_[pos_]; }
    void skip_ws() {
        while (!at_end() && (peek() == ' ' || peek() == '\n' || peek() == '\r' || peek() == '\t')) ++pos_;
    }
    bool eat(char c) {
        skip_ws();
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    // No whitespace is skipped here, because value has already done that. substr stops at the end
    // of the text, so a cut-off "tru" does not compare equal.
    bool literal(std::string_view word) {
        if (t_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    bool value(int depth) {
        if (depth > kMaxDepth) return false;
        skip_ws();
        switch (peek()) {
            case '{': return container(depth, '}', true);
            case '[': return container(depth, ']', false);
            case '"': return string();
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            default: return number();
        }
    }

    // This is entered with pos_ on the opening bracket. For keys, eat skips whitespace and takes
    // the quote, and --pos_ steps back so that string() takes the quote itself. A trailing comma
    // such as [1,] fails, because value on ']' falls through to number, which rejects it.
    bool container(int depth, char close, bool keyed) {
        ++pos_;
        if (eat(close)) return true;
        do {
            if (keyed && !(eat('"') && (--pos_, string()) && eat(':'))) return false;
            if (!value(depth + 1)) return false;
        } while (eat(','));
        return eat(close);
    }

    bool digits() {
        std::size_t start = pos_;
        while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
        return pos_ > start;
    }

    // A leading zero takes no more digits, so for "01" the number ends after '0' and the caller
    // then fails on '1'. A '.' must be followed by a digit, and an exponent needs digits after its
    // optional sign.
    bool number() {
        if (peek() == '-') ++pos_;
        if (peek() == '0') ++pos_;
        else if (!digits()) return false;
        if (peek() == '.' && (++pos_, !digits())) return false;
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!digits()) return false;
        }
        return true;
    }

    // The cursor starts on the opening quote. Raw bytes below 0x20 are rejected, and bytes from
    // 0x80 up must form a valid UTF-8 sequence. Reaching the end before a closing quote fails.
    bool string() {
        ++pos_;
        while (!at_end()) {
            const auto c = static_cast<unsigned char>(t_[pos_]);
            if (c == '"') return ++pos_, true;
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!escape()) return false;
            } else if (c >= 0x80) {
                if (!utf8()) return false;
            } else {
                ++pos_;
            }
        }
        return false;
    }

    bool escape() {
        ++pos_;
        const char e = peek();
        ++pos_;
        if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) return true;
        if (e != 'u') return false;
        for (int i = 0; i < 4; ++i, ++pos_) {
            const char h = peek();
            if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'))) return false;
        }
        return true;
    }

    // One well-formed UTF-8 sequence: no overlong forms, no surrogates, at most U+10FFFF.
    bool utf8() {
        // Past the end this gives 0, and 0 never has the 10xxxxxx pattern of a continuation byte,
        // so a cut-off sequence fails.
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(pos_ + i < t_.size() ? t_[pos_ + i] : 0); };
        const unsigned char c = b(0);
        int n = 0;
        std::uint32_t cp = 0;
        // C0 and C1 cannot be lead bytes because they could only start overlong two-byte forms. F5
        // and above are excluded too.
        if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
        else return false;
        for (int i = 1; i <= n; ++i) {
            if ((b(i) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b(i) & 0x3F);
        }
        // Worked cases: E0 80 80 decodes to 0, below 0x800, so it is overlong. ED A0 80 decodes to
        // 0xD800, a surrogate. F4 90 80 80 decodes to 0x110000, above 0x10FFFF.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        // The lead byte and its n continuation bytes are taken only after the whole sequence has
        // been checked.
        pos_ += static_cast<std::size_t>(n) + 1;
        return true;
    }

    std::string_view t_;
    std::size_t pos_ = 0;
};

}  // namespace

bool json_is_well_formed(std::string_view text) { return JsonCheck(text).valid(); }

}  // namespace plenwick::fuzz
