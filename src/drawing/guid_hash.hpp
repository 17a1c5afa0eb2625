// Hashing of stored GUIDs for the identity maps of a drawing read.
#pragma once

#include <cstddef>

#include "base/bytes.hpp"
#include "base/struct_reader.hpp"

namespace plenwick::drawing {

struct GuidHash {
    std::size_t operator()(const GuidBytes& g) const noexcept {
        return static_cast<std::size_t>(load_u64le(g.data()) ^ (load_u64le(g.data() + 8) * 0x9E3779B97F4A7C15ull));
    }
};

}  // namespace plenwick::drawing
