/*
 * Tests DrawingBudget's charge functions and BoundedOutput. A budget is built from DrawingLimits,
 * counts down what is left, and sets exhausted once a charge fails. A failed counted charge leaves
 * its counter where it was. BoundedOutput accepts writes up to a byte cap and refuses any write
 * that would pass it, and new_bounded_output checks the limits against a hard ceiling before
 * making one.
 */
#include <gtest/gtest.h>

#include "base/limits.hpp"
#include "drawing/budget.hpp"

namespace plenwick::drawing {
namespace {

// Starts from the hard limits and overrides one field through a pointer to member, so each case
// changes only the limit under test.
DrawingLimits limits_with(auto member, std::uint64_t value) {
    DrawingLimits l = DrawingLimits::hard();
    l.*member = value;
    return l;
}

TEST(DrawingBudget, SingleChargesFailAtZeroAndMarkTheBudgetExhausted) {
    struct Case {
        std::uint64_t DrawingLimits::*member;
        Status (*charge)(DrawingBudget&);
        const char* text;
    };
    // With a limit of 0 the first charge fails. With a limit of 1 the first charge passes without
    // marking exhaustion, and the second fails and marks it.
    for (const Case& c : {Case{&DrawingLimits::max_views, charge_view, "drawing view limit exceeded"},
                          Case{&DrawingLimits::max_display_items, charge_display_item,
                               "drawing display item limit exceeded"}}) {
        DrawingLimits none = limits_with(c.member, 0);
        DrawingBudget empty(none);
        Status failed = c.charge(empty);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error_text(), c.text);
        EXPECT_TRUE(empty.exhausted);

        DrawingLimits one = limits_with(c.member, 1);
        DrawingBudget single(one);
        EXPECT_TRUE(c.charge(single).ok());
        EXPECT_FALSE(single.exhausted);
        EXPECT_FALSE(c.charge(single).ok());
        EXPECT_TRUE(single.exhausted);
    }
}

TEST(DrawingBudget, CountedChargesTakeExactlyWhatIsLeftAndLeaveTheCounterOnFailure) {
    DrawingLimits l = limits_with(&DrawingLimits::max_text_bytes, 10);
    l.max_polyline_points = 3;
    DrawingBudget b(l);
    // A charge of 0 succeeds and takes nothing; 4 then leaves 6 of the 10.
    EXPECT_TRUE(charge_text_bytes(b, 0).ok());
    EXPECT_TRUE(charge_text_bytes(b, 4).ok());
    // 7 against the 6 left fails as a whole: nothing is taken, so 6 remain and a charge of exactly
    // 6 then succeeds.
    Status over = charge_text_bytes(b, 7);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error_text(), "drawing text byte limit exceeded");
    EXPECT_EQ(b.text_bytes_left, 6u);
    EXPECT_TRUE(charge_text_bytes(b, 6).ok());
    EXPECT_EQ(b.text_bytes_left, 0u);
    // 4 points against a limit of 3 fails. The counter keeps 3, and the budget is marked
    // exhausted.
    Status points = charge_polyline_points(b, 4);
    ASSERT_FALSE(points.ok());
    EXPECT_EQ(points.error_text(), "drawing polyline point limit exceeded");
    EXPECT_EQ(b.polyline_points_left, 3u);
    EXPECT_TRUE(b.exhausted);
}

TEST(BoundedOutput, FillsToTheLimitAndRefusesWholeWritesPastIt) {
    BoundedOutput out(10);
    EXPECT_EQ(out.write(std::string_view("abcd")).value(), 4u);
    // This write fills the 10-byte cap exactly and is accepted. An empty write at the cap still
    // succeeds and returns 0.
    EXPECT_EQ(out.write(std::string_view("efghij")).value(), 6u);
    EXPECT_EQ(out.write(std::string_view("")).value(), 0u);
    // A single byte past the cap is refused, and size and contents stay at the 10 bytes already
    // written.
    auto over = out.write(std::string_view("k"));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error_text(), "drawing output byte limit exceeded");
    EXPECT_EQ(out.size(), 10u);
    EXPECT_EQ(std::string(as_chars(out.view())), "abcdefghij");
}

TEST(BoundedOutput, NewOutputTestsTheDrawingLimitsAndTakesItsCapFromThem) {
    // The value is one byte over the hard ceiling of 100663296 named in the error text.
    auto over = new_bounded_output(limits_with(&DrawingLimits::max_output_bytes, 100663297));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error_text(), "drawing max_output_bytes exceeds hard limit 100663296");
    auto fine = new_bounded_output(limits_with(&DrawingLimits::max_output_bytes, 5));
    ASSERT_TRUE(fine.ok());
    EXPECT_EQ(fine->limit(), 5u);
    EXPECT_EQ(fine->size(), 0u);
}

}  // namespace
}  // namespace plenwick::drawing
