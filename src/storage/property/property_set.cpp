#include "storage/property/property_set.hpp"

#include <array>

#include "base/result.hpp"

namespace plenwick::property {

namespace {
constexpr std::array<std::string_view, 4> kPropertyWords = {"decoded", "malformed", "unsupported", "limited"};
constexpr std::array<std::string_view, 5> kSetWords = {"decoded", "partial", "malformed", "unsupported",
                                                       "limited"};
constexpr std::array<std::string_view, 2> kScopeWords = {"document_storage", "nested_storage"};

template <std::size_t N>
std::string_view word_at(const std::array<std::string_view, N>& words, auto value) {
    const auto i = static_cast<std::size_t>(value);
    if (i >= N) internal_fault("property: status word out of range");
    return words[i];
}
}  // namespace

std::string_view status_word(PropertyStatusWord s) { return word_at(kPropertyWords, s); }
std::string_view status_word(SetStatus s) { return word_at(kSetWords, s); }
std::string_view scope_word(StorageScope s) { return word_at(kScopeWords, s); }

}  // namespace plenwick::property
