/*
 * Tests 4×4 placement matrices: which ones validate_placement accepts, how compose_placements
 * multiplies a parent by a child and when that fails, and how write_json prints one. The helpers
 * start from the identity and set entries through at(row, column).
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"
#include "base/placement.hpp"
#include "support/testkit.hpp"

namespace plenwick {
namespace {

using testkit::kInf;
using testkit::kNaN;

PlacementMatrix translation(double x, double y, double z) {
    PlacementMatrix m = PlacementMatrix::identity();
    m.at(0, 3) = x, m.at(1, 3) = y, m.at(2, 3) = z;
    return m;
}

PlacementMatrix quarter_turn_z() {
    PlacementMatrix m = PlacementMatrix::identity();
    // Maps x to y and y to -x, which is a counter-clockwise quarter turn about z.
    m.at(0, 0) = 0, m.at(0, 1) = -1, m.at(1, 0) = 1, m.at(1, 1) = 0;
    return m;
}

TEST(Placement, ValidationAcceptsAffineAndRefusesEveryOtherForm) {
    struct Case {
        const char* name;
        int element;
        double value;
        bool valid;
    };
    // The element field indexes values row by row, so 3 is the x translation, 5 is the (1,1) entry
    // and 12 to 15 are the fourth row. Any finite linear block passes, even a singular one, but
    // the fourth row must be exactly 0, 0, 0, 1.
    const Case cases[] = {
        {"identity", 0, 1.0, true},
        {"uniform scale of ten", 0, 10.0, true},
        {"singular linear block", 5, 0.0, true},
        {"negative zero in the fourth row", 12, -0.0, true},
        {"NaN in the linear block", 6, kNaN, false},
        {"infinite translation", 3, kInf, false},
        {"fourth row ends in 2", 15, 2.0, false},
        {"fourth row with a tiny third element", 14, 1e-300, false},
        {"one ulp above 1 in (3,3)", 15, std::nextafter(1.0, 2.0), false},
    };
    for (const Case& c : cases) {
        PlacementMatrix m = PlacementMatrix::identity();
        m.values[c.element] = c.value;
        // The negative-zero case makes all three zeros of the fourth row -0.0, and they must still
        // count as zero.
        if (c.element == 12) m.values[13] = m.values[14] = -0.0;
        Status s = validate_placement(m);
        EXPECT_EQ(s.ok(), c.valid) << c.name;
        if (!s.ok()) {
            EXPECT_EQ(s.error_text(), "placement is not a finite affine matrix") << c.name;
        }
    }
}

TEST(Placement, CompositionIsTheProductWithTheParentOnTheLeft) {
    const PlacementMatrix t = translation(5, 0, 0);
    const PlacementMatrix r = quarter_turn_z();
    // Translation after rotation: the rotated frame is moved by (5, 0, 0).
    auto tr = compose_placements(t, r);
    // t × r keeps t's translation column unchanged, because r has none of its own.
    ASSERT_TRUE(tr.ok());
    EXPECT_EQ(tr->at(0, 3), 5.0);
    EXPECT_EQ(tr->at(1, 3), 0.0);
    // Rotation after translation: the translation turns with the frame.
    auto rt = compose_placements(r, t);
    ASSERT_TRUE(rt.ok());
    // r × t rotates the translation (5, 0, 0) into (0, 5, 0).
    EXPECT_EQ(rt->at(0, 3), 0.0);
    EXPECT_EQ(rt->at(1, 3), 5.0);
    EXPECT_EQ(rt->at(3, 3), 1.0);

    PlacementMatrix m = translation(1.5, -2, 3);
    m.at(0, 1) = -0.0;
    auto same = compose_placements(PlacementMatrix::identity(), m);
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(same->values, m.values);  // -0.0 == +0.0: the sign may change
}

TEST(Placement, CompositionSumsEachRoundedProductLeftToRight) {
    // Row (-1e16, 1e16, 1, 0) times column (1, 1, 1, 0): left to right gives
    // (-1e16 + 1e16) + 1 = 1; any other order loses the 1 to rounding.
    PlacementMatrix a = PlacementMatrix::identity();
    a.at(0, 0) = -1e16, a.at(0, 1) = 1e16, a.at(0, 2) = 1.0;
    PlacementMatrix b = PlacementMatrix::identity();
    b.at(0, 2) = 1.0, b.at(1, 2) = 1.0;  // column 2 = (1, 1, 1, 0)
    auto c = compose_placements(a, b);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c->at(0, 2), 1.0);
}

TEST(Placement, CompositionThatOverflowsFails) {
    const PlacementMatrix big = translation(1.7e308, 0, 0);
    // 1.7e308 + 1.7e308 exceeds the largest double, so the composed x translation is infinite and
    // is refused with the validation message.
    auto c = compose_placements(big, big);
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error_text(), "placement is not a finite affine matrix");
    PlacementMatrix bad = PlacementMatrix::identity();
    bad.at(3, 3) = 2;
    // An input that fails validation makes the composition fail, whichever side it is on.
    EXPECT_FALSE(compose_placements(bad, big).ok());
    EXPECT_FALSE(compose_placements(big, bad).ok());
}

TEST(Placement, JsonIsFourRowsOfShortestNumbers) {
    JsonWriter w;
    PlacementMatrix m = translation(1.5, 0.1, -20);
    m.at(2, 2) = kNaN;
    write_json(w, m);
    // NaN prints as null, whole numbers keep a trailing .0, and 0.1 prints as its shortest
    // round-tripping form.
    EXPECT_EQ(w.text(), "[[1.0,0.0,0.0,1.5],[0.0,1.0,0.0,0.1],[0.0,0.0,null,-20.0],[0.0,0.0,0.0,1.0]]");
}

}  // namespace
}  // namespace plenwick
