/*
 * Gives each TypedValue a kind word. The array is sized by Payload's alternative count and indexed
 * by the active alternative, so its order must follow Payload's.
 */
#include "storage/property/typed_value.hpp"

#include <array>

namespace plenwick::property {

namespace {
constexpr std::array<std::string_view, std::variant_size_v<TypedValue::Payload>> kKindWords = {
    "empty", "null",     "signed",   "unsigned", "float",   "bool",      "text",     "guid",
    "filetime", "ole_date", "currency", "decimal", "blob", "clipboard", "sequence", "dictionary",
};
}  // namespace

std::string_view TypedValue::kind() const { return kKindWords[payload.index()]; }

}  // namespace plenwick::property
