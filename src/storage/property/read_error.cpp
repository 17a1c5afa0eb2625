/*
 * Maps each ReadErrorKind to its word through a table that follows the enum's order.
 */
#include "storage/property/read_error.hpp"

#include "base/enum_words.hpp"

namespace plenwick::property {

namespace {
constexpr EnumWords<ReadErrorKind, 3> kKindWords{{"malformed", "unsupported", "limited"}};
}  // namespace

std::string_view word(ReadErrorKind kind) { return kKindWords.word(kind); }

}  // namespace plenwick::property
