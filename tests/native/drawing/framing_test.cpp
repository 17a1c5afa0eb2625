/*
 * Checks the framing rules per major version. It covers which segment type names are admitted and
 * the framing profile name of each major. It covers how a bulk stream's 18-byte header and the
 * start of its compressed body are checked. It also covers which class GUIDs are admitted and
 * which options each Dl segment type name selects. Majors outside the six in kSupported have no
 * profile name and admit no segment type.
 */
#include <gtest/gtest.h>

#include "drawing/framing.hpp"
#include "support/drawing_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::drawing {
namespace {

using testkit::hex;
using testkit::drawing::bulk_header;
using testkit::drawing::class_guid;

constexpr std::uint8_t kSupported[] = {23, 24, 26, 28, 29, 31};

TEST(DrawingFraming, SegmentTypesAreAdmittedByExactNameAndMajor) {
    for (std::uint8_t major : kSupported) {
        EXPECT_TRUE(drawing_segment_type_known("DlSheetSmSegmentType", major));
        EXPECT_TRUE(drawing_segment_type_known("AppSegmentType", major));
        // The attribute segment is admitted only without the Type suffix and only at majors 24 and
        // 31. Names must match exactly, with no prefix or suffix slack.
        EXPECT_EQ(drawing_segment_type_known("FBAttributeSegment", major), major == 24 || major == 31);
        EXPECT_FALSE(drawing_segment_type_known("DlSheetSmSegment", major));
        EXPECT_FALSE(drawing_segment_type_known("DlSheetSmSegmentTypeX", major));
        EXPECT_FALSE(drawing_segment_type_known("FBAttributeSegmentType", major));
        EXPECT_FALSE(framing_profile_name(major).empty());
    }
    for (std::uint8_t major : {22, 25, 27, 30, 32}) {
        EXPECT_FALSE(drawing_segment_type_known("DlSheetSmSegmentType", static_cast<std::uint8_t>(major)));
        EXPECT_TRUE(framing_profile_name(static_cast<std::uint8_t>(major)).empty());
    }
    EXPECT_EQ(framing_profile_name(31), "idw-rse31-meta8-major31-zstd-framing-v3");
    EXPECT_EQ(framing_profile_name(26), "idw-rse31-meta8-major26-zlib-framing-v1");
}

// Puts the bulk header built for header_major in front of the hex body; header_major may differ
// from the major being checked.
Bytes stream(std::uint8_t header_major, std::string_view body_hex) {
    Bytes s = bulk_header(header_major);
    Bytes body = hex(body_hex);
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

TEST(DrawingFraming, BulkStreamHeaderAndCodecAreCheckedPerMajor) {
    struct Case {
        std::uint8_t major;
        Bytes stream;
        const char* error;  // nullptr: accepted
    };
    Bytes wrong_guid = stream(28, "789c");
    // Flips one bit inside the header so that only the header check can fail.
    wrong_guid[3] ^= 1;
    // A header built for another major is refused even when its body would pass, and an unknown
    // major fails outright. Zlib headers pass at majors 23 to 28 and the zstandard frame magic at
    // 31, while an empty body, a lone 78 and a three-byte zstd prefix are refused.
    const Case cases[] = {
        {28, stream(28, "789c"), nullptr},
        {23, stream(23, "78da"), nullptr},
        {24, stream(24, "7801"), nullptr},
        {31, stream(31, "28b52ffd00"), nullptr},
        {28, stream(28, "789d"), "unsupported drawing B-stream codec for major 28"},
        {28, stream(28, "78bb"), "unsupported drawing B-stream codec for major 28"},
        {28, stream(28, "78"), "unsupported drawing B-stream codec for major 28"},
        {26, stream(26, ""), "unsupported drawing B-stream codec for major 26"},
        {31, stream(31, "28b52f"), "unsupported drawing B-stream codec for major 31"},
        {31, stream(31, "789c"), "unsupported drawing B-stream codec for major 31"},
        {31, stream(23, "28b52ffd"), "unsupported drawing B-stream header for major 31"},
        {23, stream(31, "789c"), "unsupported drawing B-stream header for major 23"},
        {28, wrong_guid, "unsupported drawing B-stream header for major 28"},
        {28, Bytes(17, 0), "unsupported drawing B-stream header for major 28"},
        {25, stream(28, "789c"), "unsupported drawing B-stream major"},
    };
    for (const Case& c : cases) {
        auto body = check_drawing_b_stream(c.stream, c.major);
        if (!c.error) {
            ASSERT_TRUE(body.ok()) << body.error_text();
            // On success the returned view points into the input just after the 18-byte header
            // rather than at a copy.
            EXPECT_EQ(body->data(), c.stream.data() + 18);
            EXPECT_EQ(body->size(), c.stream.size() - 18);
        } else {
            ASSERT_FALSE(body.ok()) << int(c.major);
            EXPECT_EQ(body.error_text(), c.error);
        }
    }
}

TEST(DrawingFraming, ClassAdmissionFollowsTheListAtMajors26And28) {
    const GuidBytes only_26 = class_guid("6589a70e-11d1-a4a7-6000-2fa5602d6bb0");
    const GuidBytes also_only_26 = class_guid("05a6bf7b-45c2-fb50-9998-0ab04f9c8c86");
    const GuidBytes both = class_guid("afd5ceeb-11d1-e071-0008-87a406e5dc09");
    const GuidBytes unlisted = class_guid("a79eacc7-11d1-c281-6000-a38ab46bceb0");
    // With the first argument false, admission follows a list kept for majors 26 and 28. At 24, 29
    // and 31 even a GUID listed at 28 is refused. With the argument true, an unlisted GUID passes
    // at major 23.
    EXPECT_TRUE(class_guid_admitted(false, 26, only_26));
    EXPECT_TRUE(class_guid_admitted(false, 26, also_only_26));
    EXPECT_FALSE(class_guid_admitted(false, 28, only_26));
    EXPECT_FALSE(class_guid_admitted(false, 28, also_only_26));
    EXPECT_TRUE(class_guid_admitted(false, 28, both));
    EXPECT_FALSE(class_guid_admitted(false, 26, unlisted));
    EXPECT_TRUE(class_guid_admitted(true, 23, unlisted));
    for (std::uint8_t major : {24, 29, 31}) EXPECT_FALSE(class_guid_admitted(false, static_cast<std::uint8_t>(major), both));
}

TEST(DrawingFraming, MetaOptionsWidenTheTypeTableForTheDocumentSegmentOnly) {
    auto doc = classify_dl_segment_type("DlDocDcSegmentType");
    // Only the document DC segment widens the type table from 256 to 4096. Both DC kinds set
    // dc_section9, and other names leave all the checked options off.
    EXPECT_EQ(doc.type_table_limit, 4096u);
    EXPECT_TRUE(doc.dc_section9);
    auto sheet = classify_dl_segment_type("DlSheetDcSegmentType");
    EXPECT_EQ(sheet.type_table_limit, 256u);
    EXPECT_TRUE(sheet.dc_section9);
    auto other = classify_dl_segment_type("DlSheetSmSegmentType");
    EXPECT_EQ(other.type_table_limit, 256u);
    EXPECT_FALSE(other.dc_section9);
    EXPECT_FALSE(other.keep_raw_sections);
    EXPECT_FALSE(other.meta6);
}

}  // namespace
}  // namespace plenwick::drawing
