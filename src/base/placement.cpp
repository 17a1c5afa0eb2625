#include "base/placement.hpp"

#include <cmath>

namespace plenwick {

PlacementMatrix PlacementMatrix::identity() {
    PlacementMatrix m;
    for (int i = 0; i < 4; ++i) m.at(i, i) = 1.0;
    return m;
}

Status validate_placement(const PlacementMatrix& m) {
    for (double v : m.values)
        if (!std::isfinite(v)) return Error(std::string(kPlacementInvalid));
    if (m.at(3, 0) != 0.0 || m.at(3, 1) != 0.0 || m.at(3, 2) != 0.0 || m.at(3, 3) != 1.0)
        return Error(std::string(kPlacementInvalid));
    return Ok{};
}

namespace {
// Each product is rounded to a double on its own (the volatile stores keep
// any compiler from fusing it into the sum), then summed left to right.
double row_by_column(const PlacementMatrix& a, const PlacementMatrix& b, int r, int j) {
    volatile double p0 = a.at(r, 0) * b.at(0, j);
    volatile double p1 = a.at(r, 1) * b.at(1, j);
    volatile double p2 = a.at(r, 2) * b.at(2, j);
    volatile double p3 = a.at(r, 3) * b.at(3, j);
    return ((p0 + p1) + p2) + p3;
}
}  // namespace

Result<PlacementMatrix> compose_placements(const PlacementMatrix& a, const PlacementMatrix& b) {
    PW_TRY(validate_placement(a));
    PW_TRY(validate_placement(b));
    PlacementMatrix c;
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 4; ++j) c.at(r, j) = row_by_column(a, b, r, j);
    PW_TRY(validate_placement(c));
    return c;
}

void write_json(JsonWriter& w, const PlacementMatrix& m) {
    w.begin_array();
    for (int r = 0; r < 4; ++r) {
        w.begin_array();
        for (int c = 0; c < 4; ++c) w.value(m.at(r, c));
        w.end_array();
    }
    w.end_array();
}

}  // namespace plenwick
