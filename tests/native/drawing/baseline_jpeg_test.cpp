/*
 * Tests check_baseline_jpeg, which accepts a single-frame baseline JPEG and returns its frame
 * size, using files built by the test kit. baseline_jpeg() gives a valid layout whose segments and
 * entropy data can be replaced one at a time. segment, frame and scan_header forward to the kit's
 * builders, defaulting to one component, 8-bit precision and a full spectral selection. Every
 * refusal returns the same error text, so the failing case is identified only by its name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/baseline_jpeg.hpp"
#include "support/drawing_images.hpp"

namespace plenwick::drawing {
namespace {

using testkit::drawing::baseline_jpeg;
using testkit::drawing::JpegLayout;
Bytes segment(std::uint8_t code, const Bytes& payload) { return testkit::drawing::jpeg_segment(code, payload); }
Bytes frame(std::uint16_t width, std::uint16_t height, std::uint8_t components = 1, std::uint8_t precision = 8) {
    return testkit::drawing::jpeg_frame(width, height, components, precision);
}
Bytes scan_header(std::uint8_t components = 1, const Bytes& selection = {0x00, 0x3F, 0x00}) {
    return testkit::drawing::jpeg_scan_header(components, selection);
}

// The default file is 40 by 30 pixels. A 4096 by 4096 three-component frame is also accepted,
// which is exactly the 16777216-pixel ceiling that the refusal cases exceed by one column.
TEST(BaselineJpeg, AcceptedFilesGiveTheFrameSize) {
    EXPECT_EQ(*check_baseline_jpeg(baseline_jpeg().bytes()), (JpegSize{40, 30}));
    JpegLayout colour = baseline_jpeg();
    // Slot 2 holds the frame and slot 4 the scan header, so a three-component frame needs a
    // matching three-component scan.
    colour.segments[2] = segment(0xC0, frame(4096, 4096, 3));
    colour.segments[4] = segment(0xDA, scan_header(3));
    // The inserts come after the index-based replacements because they shift every later segment.
    // A comment segment and a restart-interval segment placed first must not disturb acceptance.
    colour.segments.insert(colour.segments.begin(), segment(0xFE, {'h', 'i'}));
    colour.segments.insert(colour.segments.begin() + 1, segment(0xDD, {0, 4}));
    Result<JpegSize> got = check_baseline_jpeg(colour.bytes());
    ASSERT_TRUE(got.ok()) << got.error_text();
    EXPECT_EQ(*got, (JpegSize{4096, 4096}));
    Bytes filled = baseline_jpeg().bytes();
    // Two 0xFF bytes right after the start-of-image marker act as fill before the next marker.
    filled.insert(filled.begin() + 2, {0xFF, 0xFF});  // fill bytes before a marker
    EXPECT_TRUE(check_baseline_jpeg(filled).ok());
}

// Each case breaks one thing in the default file: the start marker, the frame type or one of its
// fields, segment order, a segment length, the scan selection, or the data after the scan. For
// example, 4097 by 4096 is one column over 16777216 pixels.
TEST(BaselineJpeg, RefusedStructures) {
    auto with_segment = [](std::size_t at, Bytes s) {
        JpegLayout j = baseline_jpeg();
        j.segments[at] = std::move(s);
        return j.bytes();
    };
    auto with_data = [](Bytes data) {
        JpegLayout j = baseline_jpeg();
        j.data = std::move(data);
        return j.bytes();
    };
    JpegLayout two_frames = baseline_jpeg();
    // A second frame is inserted after the first one.
    two_frames.segments.insert(two_frames.segments.begin() + 3, segment(0xC0, frame(1, 1)));
    JpegLayout no_frame = baseline_jpeg();
    // Erasing slot 2 removes the only frame, so the scan header comes before any frame.
    no_frame.segments.erase(no_frame.segments.begin() + 2);
    Bytes truncated = baseline_jpeg().bytes();
    // Cutting the file at 60 bytes leaves a segment whose declared length runs past the end.
    truncated.resize(60);
    Bytes trailing = baseline_jpeg().bytes();
    // A single byte after the end-of-image marker must also be refused.
    trailing.push_back(0);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"no start of image", {0xFF, 0xD9, 0xFF}},
        {"progressive frame", with_segment(2, segment(0xC2, frame(40, 30)))},
        {"extended frame", with_segment(2, segment(0xC1, frame(40, 30)))},
        {"precision 12", with_segment(2, segment(0xC0, frame(40, 30, 1, 12)))},
        {"two components", with_segment(2, segment(0xC0, frame(40, 30, 2)))},
        {"width 0", with_segment(2, segment(0xC0, frame(0, 30)))},
        {"height 0", with_segment(2, segment(0xC0, frame(40, 0)))},
        {"over 16777216 pixels", with_segment(2, segment(0xC0, frame(4097, 4096)))},
        {"two frames", two_frames.bytes()},
        {"scan before frame", no_frame.bytes()},
        {"unknown marker", with_segment(0, segment(0xF0, {}))},
        {"scan header length", with_segment(4, segment(0xDA, {2, 1, 0, 0x00, 0x3F, 0x00}))},
        {"successive approximation", with_segment(4, segment(0xDA, scan_header(1, {0, 0x3F, 0x01})))},
        {"segment past the end", truncated},
        {"length below 2", with_segment(0, Bytes{0xFF, 0xE0, 0x00, 0x01})},
        {"data without end of image", with_data({0x12, 0x34})},
        {"bytes after end of image", trailing},
        {"other marker in data", with_data({0x12, 0xFF, 0xC4, 0xFF, 0xD9})},
        {"data ends on fill", with_data({0x12, 0xFF, 0xFF})},
    };
    // Every case must fail with the single shared error text, and the case name is streamed into
    // the message to identify it.
    for (const Case& c : cases) {
        Result<JpegSize> got = check_baseline_jpeg(c.bytes);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error_text(), "invalid or unsupported embedded baseline JPEG") << c.name;
    }
}

}  // namespace
}  // namespace plenwick::drawing
