// Small helpers shared by every fixture builder and native test.
#pragma once

#include <limits>
#include <string_view>

#include "base/bytes.hpp"
#include "base/guid.hpp"
#include "base/struct_writer.hpp"

namespace plenwick::testkit {

// Bytes from hex text; spaces are ignored ("28 b5 2f fd").
Bytes hex(std::string_view text);

// 16 stored GUID bytes from 32 hex digits (spaces ignored).
GuidBytes guid_bytes(std::string_view stored_hex);

// Non-finite doubles, for the checks that refuse them.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The fixture builders append their fields with the writers' StructWriter.
using ByteBuilder = StructWriter;

}  // namespace plenwick::testkit
