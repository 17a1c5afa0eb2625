// The checks every reader of a byte document makes with the lock held.
#pragma once

#include <optional>
#include <string_view>

#include "base/bytes.hpp"
#include "base/limits.hpp"
#include "cpython/python.hpp"

namespace plenwick::py {

// parse_limits_json; raises ValueError and returns nullopt on failure.
std::optional<Limits> limits_from(std::optional<std::string_view> limits_json);
// The size test: a document longer than max_file_bytes raises
// "file byte limit exceeded"; exactly the limit passes.
bool size_test(ByteView data, const Limits& limits);

}  // namespace plenwick::py
