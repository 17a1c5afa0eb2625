// The document ids of the two input parts of the fixed-assembly tests.
#pragma once

#include <string>

namespace plenwick::write {

inline const std::string kIdA = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
inline const std::string kIdB = "6fa459ea-ee8a-4ca4-894e-db77e160355e";

}  // namespace plenwick::write
