// Version-4 GUIDs for the writers' fresh identities, drawn from the
// operating system's random source and held in stored byte order.
#pragma once

#include <functional>

#include "base/result.hpp"
#include "base/struct_reader.hpp"

namespace plenwick::write {

// A source of fresh GUIDs; tests pass a scripted one.
using GuidSource = std::function<Result<GuidBytes>()>;

// 122 random bits with the version (4) and variant bits set, in stored order.
Result<GuidBytes> draw_guid_v4();

}  // namespace plenwick::write
