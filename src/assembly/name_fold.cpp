#include "assembly/name_fold.hpp"

#include <unicode/ustring.h>

#include "assembly/path_text.hpp"
#include "base/result.hpp"
#include "base/text.hpp"

namespace plenwick::assembly {

std::string fold_name(std::string_view name) {
    const std::string text = path_to_string(name);
    const std::optional<std::u16string> units = utf8_to_utf16(text);
    if (!units) internal_fault("fold_name: lossy UTF-8 text is not well-formed");
    if (units->empty()) return {};
    // The root locale: the language-independent full mappings, Final_Sigma
    // included. A lower-case text is at most three times as long in UTF-16.
    std::u16string lower(units->size() * 3, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), units->data(),
                                        static_cast<int32_t>(units->size()), "", &status);
    if (U_FAILURE(status)) internal_fault("fold_name: lower-case mapping failed");
    lower.resize(static_cast<std::size_t>(length));
    std::optional<std::string> out = utf16_to_utf8(lower);
    if (!out) internal_fault("fold_name: lower-case mapping is not well-formed");
    return std::move(*out);
}

}  // namespace plenwick::assembly
