// A property reader's finding names the set (FMTID text) and the property
// identifier it concerns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/diagnostic.hpp"

namespace plenwick::property {

inline Diagnostic with_property_origin(Diagnostic diagnostic, std::string_view fmtid,
                                       std::optional<std::uint32_t> pid) {
    diagnostic.fmtid = std::string(fmtid);
    diagnostic.pid = pid;
    return diagnostic;
}

}  // namespace plenwick::property
