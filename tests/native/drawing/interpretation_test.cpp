/*
 * Checks how a record's segment type, class GUID and drawing major select an interpretation row
 * and its decoder, that field profiles exist for exactly six majors, and in what order
 * test::decode charges the work budget. interpretation_of wraps find_interpretation so that most
 * checks compare only the row name. The decode checks watch the budget counter passed by reference
 * to see which charges land before a failure.
 */
#include <gtest/gtest.h>

#include "decode_support.hpp"

namespace plenwick::drawing {
namespace {

using testkit::drawing::class_guid;
using testkit::drawing::records::sample;

// Dereferences the profile pointer without a check, so callers pass only majors that have a
// profile (23, 24, 26, 28, 29 or 31).
std::optional<std::string_view> interpretation_of(std::string_view segment, std::string_view class_text,
                                                  std::uint8_t major) {
    auto found = find_interpretation(segment, class_guid(class_text), *get_drawing_field_profile(major));
    if (!found) return std::nullopt;
    return found->name;
}

TEST(DrawingInterpretation, RowsApplyAtTheirMajorsAndSegmentTypesOnly) {
    constexpr std::string_view view = "8a6d1381-11d1-6b56-6000-38bd861c3cb0";
    constexpr std::string_view sketch_26 = "6589a70e-11d1-a4a7-6000-2fa5602d6bb0";
    constexpr std::string_view sheet_list = "d37c90cb-11d0-fa16-6000-0dbd861c3cb0";
    for (std::uint8_t major : {23, 24, 26, 28, 29, 31}) {
        const auto m = static_cast<std::uint8_t>(major);
        // The view class applies in sheet Sm segments at every listed major except 24.
        EXPECT_EQ(interpretation_of("DlSheetSmSegmentType", view, m).has_value(), major != 24);
        // The sketch class applies only at majors 23 and 26.
        EXPECT_EQ(interpretation_of("DlSheetSmSegmentType", sketch_26, m).has_value(), major == 23 || major == 26);
        // The sheet-list class is interpreted only in DlDocDc segments, at every major; sheet Dc
        // and BRx segments give nothing.
        EXPECT_FALSE(interpretation_of("DlSheetDcSegmentType", sheet_list, m).has_value());
        EXPECT_EQ(interpretation_of("DlDocDcSegmentType", sheet_list, m), "document_sheet_list_candidate");
        EXPECT_FALSE(interpretation_of("DlBRxSegmentType", sheet_list, m).has_value());
    }
    EXPECT_EQ(interpretation_of("DlSheetDlSegmentType", "41305114-11d2-6450-6000-b4856c2387b0", 26),
              "stored_point_marker_candidate");
    EXPECT_FALSE(interpretation_of("DlSheetDlSegmentType", "41305114-11d2-6450-6000-b4856c2387b0", 28));
    EXPECT_EQ(interpretation_of("DlSheetSmSegmentType", "05a6bf7b-45c2-fb50-9998-0ab04f9c8c86", 26),
              "sheet_external_display_candidate");
    // At major 23 every class is admitted, so every admission-list row applies.
    EXPECT_EQ(interpretation_of("DlSheetDlSegmentType", "d3a55702-11d1-ebbb-62ae-0297584063da", 23),
              "stored_bspline_candidate");
    // At major 29 the same class and segment type find no row, unlike at 23.
    EXPECT_FALSE(interpretation_of("DlSheetDlSegmentType", "d3a55702-11d1-ebbb-62ae-0297584063da", 29));
}

// One arc class maps to different decoders by segment type and major: only sheet Sm segments at
// major 26 get the fillable layout.
TEST(DrawingInterpretation, ArcsInSheetSegmentsOfMajor26ReadTheFillableLayout) {
    const GuidBytes arc = class_guid("a79eaccc-11d1-c281-6000-a38ab46bceb0");
    EXPECT_EQ(find_interpretation("DlSheetSmSegmentType", arc, *get_drawing_field_profile(26))->decoder,
              &read_stored_arc_fillable);
    EXPECT_EQ(find_interpretation("DlSheetDlSegmentType", arc, *get_drawing_field_profile(26))->decoder,
              &read_stored_arc);
    EXPECT_EQ(find_interpretation("DlSheetSmSegmentType", arc, *get_drawing_field_profile(28))->decoder,
              &read_stored_arc);
}

// Sweeps every uint8_t value; a supported major m must also carry the profile name
// "idw-major<m>-typed-fields-v1", e.g. "idw-major28-typed-fields-v1".
TEST(DrawingInterpretation, ProfilesExistForTheSixMajorsOnly) {
    for (int major = 0; major < 256; ++major) {
        const bool supported = major == 23 || major == 24 || major == 26 || major == 28 || major == 29 || major == 31;
        const DrawingFieldProfile* p = get_drawing_field_profile(static_cast<std::uint8_t>(major));
        EXPECT_EQ(p != nullptr, supported) << major;
        if (p) {
            EXPECT_EQ(p->name, "idw-major" + std::to_string(major) + "-typed-fields-v1");
        }
    }
    // Major 25 has no profile, so decoding fails before any charge and the budget stays at 10.
    std::uint64_t budget = 10;
    auto s = sample("stored_line", 28);
    auto decoded = test::decode(s.segment_type, s.class_id, 25, s.payload, budget);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error_text(), "unsupported drawing field profile");
    EXPECT_EQ(budget, 10u);
}

// With a budget of 1, the record charge uses it up before any field is read, leaving 0, so a
// second call fails at once.
TEST(DrawingInterpretation, TheRecordChargeComesFirstAndFailedDecodersKeepTheirCharges) {
    auto line = sample("stored_line", 28);
    std::uint64_t budget = 1;
    auto first = test::decode(line.segment_type, line.class_id, 28, line.payload, budget);
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error_text(), "RSe aggregate work limit exceeded");
    EXPECT_EQ(budget, 0u);
    auto second = test::decode(line.segment_type, line.class_id, 28, line.payload, budget);
    EXPECT_EQ(second.error_text(), "RSe aggregate work limit exceeded");
    // A record without interpretation is not charged and its payload not read.
    auto none = test::decode("DlBRxSegmentType", line.class_id, 28, Bytes{}, budget);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());

    // Header (4) and the six endpoints are charged before the end test fails.
    line.payload.push_back(0);
    budget = 100;
    auto failed = test::decode(line.segment_type, line.class_id, 28, line.payload, budget);
    ASSERT_FALSE(failed.ok());
    // 100 minus 1 for the record, 4 for the header and 6 for the endpoints leaves 89, even though
    // the decode failed.
    EXPECT_EQ(budget, 100u - 1 - 4 - 6);
}

}  // namespace
}  // namespace plenwick::drawing
