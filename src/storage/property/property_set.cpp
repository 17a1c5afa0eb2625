/*
 * Maps the status and scope enums to their JSON words by position, so each word list must follow
 * the enumerator order in the header.
 */
#include "storage/property/property_set.hpp"

#include "base/enum_words.hpp"

namespace plenwick::property {

namespace {
constexpr EnumWords<PropertyStatusWord, 4> kPropertyWords{{"decoded", "malformed", "unsupported", "limited"}};
// The word partial exists only at set level; property statuses have no such word.
constexpr EnumWords<SetStatus, 5> kSetWords{{"decoded", "partial", "malformed", "unsupported", "limited"}};
constexpr EnumWords<StorageScope, 2> kScopeWords{{"document_storage", "nested_storage"}};
}  // namespace

std::string_view word(PropertyStatusWord s) { return kPropertyWords.word(s); }
std::string_view word(SetStatus s) { return kSetWords.word(s); }
std::string_view word(StorageScope s) { return kScopeWords.word(s); }

}  // namespace plenwick::property
