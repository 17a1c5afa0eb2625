// The version tuples both writers stamp into their document-level streams.
// The low byte of 0x401F (16415) is the database major version, 31.
#pragma once

#include <array>
#include <cstdint>

#include "base/struct_writer.hpp"

namespace plenwick::write {

using VersionTuple = std::array<std::uint16_t, 4>;
inline constexpr VersionTuple kCreationVersionTuple{10, 0x401F, 1, 27000};
inline constexpr VersionTuple kSaveVersionTuple{0, 0x401F, 0, 15500};

inline void put_version_tuple(StructWriter& out, const VersionTuple& tuple) {
    for (std::uint16_t word : tuple) out.u16(word);
}

}  // namespace plenwick::write
