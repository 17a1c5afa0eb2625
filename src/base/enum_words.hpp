// The one word table of an enum whose values are written as text: the
// words in the order of the enumerators, so that code branches on the enum
// and only the JSON writer and the error texts see the word.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace plenwick {

template <class E, std::size_t N>
struct EnumWords {
    std::array<std::string_view, N> words;

    constexpr std::string_view word(E value) const {
        const auto i = static_cast<std::size_t>(value);
        if (i >= N) internal_fault("enum value without a word");
        return words[i];
    }

    // The enumerator whose word is `text`, compared exactly.
    constexpr std::optional<E> parse(std::string_view text) const {
        for (std::size_t i = 0; i < N; ++i) {
            if (words[i] == text) return static_cast<E>(i);
        }
        return std::nullopt;
    }
};

}  // namespace plenwick
