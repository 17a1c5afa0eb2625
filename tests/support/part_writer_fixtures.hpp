// Fixtures of the part writer's tests: the example specifications of the
// repository, and stand-ins for the authored box model (eight point entities
// at the corners of a box in centimetres, nothing else).
#pragma once

#include <array>
#include <string>

#include "solid/sab/sab_model.hpp"
#include "write/part/part_document.hpp"

namespace plenwick::testkit {

// The text of examples/<name> in the source tree.
std::string example_specification(const std::string& name);

// The example specification, read; throws when it does not read.
write::PartDocument example_document(const std::string& name);

// The example specifications' file names.
inline constexpr std::array<const char*, 4> kExampleSpecifications{
    "box.json", "cylinder.json", "plate_with_hole.json", "l_bracket.json"};

// A model whose only entities are points at the eight corners of the box
// from `lo` to `hi`,, in corner order 0 to 7.
sab::SabModel corner_points_model(const std::array<double, 3>& lo, const std::array<double, 3>& hi);

}  // namespace plenwick::testkit
