// A transform record in its text form keeps its matrix as one text of 16
// words: twelve matrix numbers, the scale, then the words rotate/no_rotate,
// reflect/no_reflect and shear/no_shear. The binary form (four vectors, the
// scale, three Booleans) is read by the entity schemas and shares the number
// check below.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "solid/sab/sab_entity.hpp"

namespace plenwick::sab {

Result<Transform> parse_transform_text(std::string_view text);

// The twelve matrix numbers and the scale, in stored order.
inline constexpr std::size_t kTransformNumbers = 13;

// Those numbers as a transform with its flags clear; every one must be finite.
Result<Transform> transform_of_numbers(const std::array<double, kTransformNumbers>& numbers);

// The words of `text` between runs of Unicode white space.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

// A decimal floating-point word: optional sign, digits with an optional point
// and exponent, or inf, infinity, nan in any case. Out-of-range magnitudes
// become infinity or zero; nullopt when the word is no number.
std::optional<double> parse_decimal_double(std::string_view word);

}  // namespace plenwick::sab
