// The box the part writer authors beside the analytic solid: it spans the
// display bounds and supplies every box-shaped value of the recipe profile.
#pragma once

#include <array>
#include <string>

namespace plenwick::write {

struct AuthoredBox {
    std::string document_name;
    std::string feature_name;
    std::string body_name;
    std::array<double, 3> size{};    // millimetres along x, y, z
    std::array<double, 3> origin{};  // the minimum corner, millimetres
};

// A box with the given size and origin and default names, which the part
// writer replaces by the specification's names.
AuthoredBox new_authored_box(const std::array<double, 3>& size, const std::array<double, 3>& origin);

}  // namespace plenwick::write
