/*
 * Parses the text form of a transform: sixteen words separated by Unicode whitespace, the leading
 * numbers followed by three flag words. `split_unicode_whitespace` cuts the words as views into
 * the text. `parse_decimal_double` reads each number strictly, with `decimal_magnitude` guarding
 * the form and deciding how out-of-range values round. `transform_of_numbers` rejects non-finite
 * values and fills the matrix and scale. `parse_transform_text` then sets the rotate, reflect and
 * shear flags from the trailing words.
 */
#include "solid/sab/transform_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace plenwick::sab {

namespace {

constexpr const char* kWordCount = "transform requires 16 fields";
constexpr const char* kBadNumber = "invalid transform number";
constexpr const char* kNonfinite = "nonfinite transform";
constexpr const char* kBadFlag = "invalid transform flag";

constexpr std::size_t kWords = 16;

// These code points count as word separators, along with ASCII tab through carriage return and the
// plain space.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the code point at `i` of well-formed UTF-8 and returns its length;
// a malformed byte counts as a one-byte non-space.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& cp) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the lead byte alone; continuation bytes are not checked.
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A sequence running past the end becomes U+FFFD and advances one byte. Since U+FFFD is not a
    // space, the byte stays part of a word.
    if (len == 1 || i + len > s.size()) {
        cp = len == 1 ? c : 0xFFFD;
        return 1;
    }
    // The lead-byte mask shrinks with the length: 0x1F for two bytes, 0x0F for three and 0x07 for
    // four. Each continuation byte then adds six bits.
    cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return len;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only `a` is lowered, so `b` must already be lowercase; the callers pass lowercase
        // literals.
        const char c = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (c != b[i]) return false;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the decimal form (digits, optional point, optional exponent) and
// returns the decimal order of magnitude of its leading non-zero digit (0
// when all digits are zero); nullopt when the word has another form.
std::optional<long> decimal_magnitude(std::string_view w) {
    std::size_t i = 0;
    long integer_digits = 0, leading_zeros = 0, digits = 0;
    bool seen_nonzero = false;
    // `leading_zeros` counts zeros before the first non-zero digit, across the decimal point.
    // These feed the magnitude formula below.
    auto take_digit = [&](bool before_point) {
        if (before_point) ++integer_digits;
        if (w[i] != '0') seen_nonzero = true;
        if (!seen_nonzero) ++leading_zeros;
        ++digits;
        ++i;
    };
    while (i < w.size() && is_digit(w[i])) take_digit(true);
    if (i < w.size() && w[i] == '.') {
        ++i;
        while (i < w.size() && is_digit(w[i])) take_digit(false);
    }
    // A word with no digits at all, such as ".", or one that starts with 'e', is rejected.
    if (digits == 0) return std::nullopt;
    long exponent = 0;
    if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < w.size() && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
        // An exponent marker with nothing after it, as in "1e" or "1e-", is rejected.
        if (i >= w.size()) return std::nullopt;
        for (; i < w.size() && is_digit(w[i]); ++i) {
            // Digit accumulation stops growing near a million, so a very long exponent cannot
            // overflow `long` while it still decides the direction of rounding.
            if (exponent < 1000000) exponent = exponent * 10 + (w[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    if (i != w.size()) return std::nullopt;
    if (!seen_nonzero) return 0;
    // For "0.00123": one integer digit and three leading zeros give 1 - 3 - 1 = -3, or 1.23e-3.
    // For "123.4e2": 3 - 0 - 1 + 2 = 4, or 1.234e4.
    return integer_digits - leading_zeros - 1 + exponent;
}

}  // namespace

// Runs of separators yield no empty words, and text that is empty or all whitespace gives an empty
// vector. The words are views into `text`, so they are valid only while it lives.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t word_start = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t len = decode_at(text, i, cp);
        if (is_unicode_space(cp)) {
            if (in_word) words.push_back(text.substr(word_start, i - word_start));
            in_word = false;
        } else if (!in_word) {
            word_start = i;
            in_word = true;
        }
        i += len;
    }
    if (in_word) words.push_back(text.substr(word_start));
    return words;
}

std::optional<double> parse_decimal_double(std::string_view word) {
    bool negative = false;
    // The sign is stripped here and applied at the end, so both "+" and "-" are accepted in front
    // of numbers and infinities.
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    // "inf" and "infinity" are matched case-insensitively. "nan" ignores the sign and always gives
    // a quiet NaN.
    if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (equals_ignoring_case(word, "nan")) return std::numeric_limits<double>::quiet_NaN();
    // The strict form check runs before `from_chars`, so only digits, a point and an exponent
    // reach the conversion.
    const std::optional<long> magnitude = decimal_magnitude(word);
    if (!magnitude) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value,
                                           std::chars_format::general);
    // A magnitude above zero means the value overflowed, so it becomes infinity. Otherwise the
    // value underflowed and becomes zero; for example, "1e-400" gives 0.
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: rounds to infinity above it and to zero below it.
        value = *magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return sign * value;
}

Result<Transform> transform_of_numbers(const std::array<double, kTransformNumbers>& numbers) {
    for (double v : numbers) {
        // Non-finite numbers are rejected here, including infinities and NaNs that
        // `parse_decimal_double` accepted.
        if (!std::isfinite(v)) return Error(kNonfinite);
    }
    Transform t;
    // The first twelve numbers become the matrix in order and the thirteenth becomes the scale.
    std::copy(numbers.begin(), numbers.begin() + 12, t.matrix.begin());
    t.scale = numbers[12];
    return t;
}

Result<Transform> parse_transform_text(std::string_view text) {
    const std::vector<std::string_view> words = split_unicode_whitespace(text);
    // The word count is checked first, so a missing or extra word is reported before any number is
    // parsed.
    if (words.size() != kWords) return Error(kWordCount);
    std::array<double, kTransformNumbers> numbers{};
    for (std::size_t i = 0; i < kTransformNumbers; ++i) {
        const std::optional<double> v = parse_decimal_double(words[i]);
        // Numbers are parsed in order, and the first bad one fails the whole transform.
        if (!v) return Error(kBadNumber);
        numbers[i] = *v;
    }
    PW_ASSIGN_OR_RETURN(Transform t, transform_of_numbers(numbers));
    struct Flag {
        std::string_view yes, no;
        bool Transform::*member;
    };
    constexpr std::array<Flag, 3> kFlags{{
        {"rotate", "no_rotate", &Transform::rotate},
        {"reflect", "no_reflect", &Transform::reflect},
        {"shear", "no_shear", &Transform::shear},
    }};
    for (std::size_t i = 0; i < kFlags.size(); ++i) {
        // The three words after the numbers must be, in order, rotate or no_rotate, reflect or
        // no_reflect, and shear or no_shear. They are matched exactly and are case-sensitive.
        const std::string_view w = words[kTransformNumbers + i];
        if (w != kFlags[i].yes && w != kFlags[i].no) return Error(kBadFlag);
        t.*kFlags[i].member = w == kFlags[i].yes;
    }
    return t;
}

}  // namespace plenwick::sab
