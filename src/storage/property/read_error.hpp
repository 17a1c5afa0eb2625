// The failure of the property readers: a kind word and a message. A value or
// section that fails keeps its place in the result with the kind as status,
// so the kind travels beside the text instead of being folded into it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace plenwick::property {

// Tables indexed by the kind keep this order.
enum class ReadErrorKind { malformed, unsupported, limited };

std::string_view word(ReadErrorKind kind);

struct PropertyReadError {
    ReadErrorKind kind;
    std::string message;

    bool operator==(const PropertyReadError&) const = default;
};

inline PropertyReadError malformed(std::string_view message) {
    return {ReadErrorKind::malformed, std::string(message)};
}
inline PropertyReadError unsupported(std::string_view message) {
    return {ReadErrorKind::unsupported, std::string(message)};
}
inline PropertyReadError limited(std::string_view message) {
    return {ReadErrorKind::limited, std::string(message)};
}

}  // namespace plenwick::property

namespace plenwick {

// A StructReader failure (an Error) becomes kind malformed with its text
// unchanged, so PW_TRY and PW_ASSIGN_OR_RETURN pass reader failures straight
// through the property readers.
template <>
struct ErrorConversion<property::PropertyReadError, Error> {
    static property::PropertyReadError convert(Error&& e) {
        return {property::ReadErrorKind::malformed, std::move(e.text)};
    }
    static property::PropertyReadError convert(const Error& e) { return {property::ReadErrorKind::malformed, e.text}; }
};

}  // namespace plenwick

namespace plenwick::property {

// A value or a PropertyReadError.
template <class T>
using PropertyResult = Result<T, PropertyReadError>;
using PropertyStatus = PropertyResult<void>;

}  // namespace plenwick::property
