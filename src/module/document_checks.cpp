/*
 * Turns limit parsing and the document size test into Python errors. Each failure raises
 * ValueError and reports failure to its caller, which then returns nullptr.
 */
#include "module/document_checks.hpp"

#include "module/errors.hpp"

namespace plenwick::py {

std::optional<Limits> limits_from(std::optional<std::string_view> limits_json) {
    auto limits = parse_limits_json(limits_json);
    if (!limits) {
        raise_value_error(limits.error_text());
        return std::nullopt;
    }
    return *limits;
}

bool size_test(ByteView data, const Limits& limits) {
    if (data.size() > limits.max_file_bytes) {
        raise_value_error("file byte limit exceeded");
        return false;
    }
    return true;
}

}  // namespace plenwick::py
