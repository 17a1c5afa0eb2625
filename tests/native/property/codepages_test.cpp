#include "storage/property/codepages.hpp"

#include <gtest/gtest.h>

#include "support/testkit.hpp"

namespace plenwick::property {
namespace {

using testkit::hex;

std::optional<std::string> sjis(std::string_view hex_text) { return decode_shift_jis(hex(hex_text)); }

struct SjisCase {
    const char* name;
    const char* input;   // hex
    const char* output;  // UTF-8, or nullptr for a refusal
};

class ShiftJis : public testing::TestWithParam<SjisCase> {};

TEST_P(ShiftJis, DecodesAsTheStandardSays) {
    const SjisCase& c = GetParam();
    auto got = sjis(c.input);
    if (c.output == nullptr) {
        EXPECT_FALSE(got.has_value()) << *got;
    } else {
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.output);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ShiftJis,
    testing::Values(
        // Single bytes: ASCII and 0x80 are themselves, 0xA1..0xDF half-width katakana.
        SjisCase{"ascii", "41 7e 5c 20", "A~\\ "},
        SjisCase{"byte_0x80", "80", "\u0080"},
        SjisCase{"halfwidth_first", "a1", "\uff61"},
        SjisCase{"halfwidth_last", "df", "\uff9f"},
        // 0xA0 and 0xFD..0xFF are neither single characters nor leads.
        SjisCase{"byte_0xa0", "a0", nullptr},
        SjisCase{"byte_0xfd", "fd", nullptr},
        SjisCase{"byte_0xff", "ff", nullptr},
        // Lead/trail pairs through index jis0208; trail 0x7F is skipped by the
        // offset, so 0x80 follows 0x7E in pointer order.
        SjisCase{"first_pointer", "81 40", "\u3000"},
        SjisCase{"hiragana_a", "82 a0", "\u3042"},
        SjisCase{"kanji_nichi", "93 fa", "\u65e5"},
        SjisCase{"trail_0x7e", "81 7e", "\u00d7"},
        SjisCase{"trail_0x80", "81 80", "\u00f7"},
        SjisCase{"second_lead_range", "e0 40", "\u6f3e"},
        SjisCase{"ibm_extension", "fa 40", "\u2170"},
        SjisCase{"last_pointer", "fc 4b", "\u9ed1"},
        SjisCase{"mixed", "41 82 a0 b1 42", "A\u3042\uff71B"},
        // Trail bytes outside 0x40..0x7E and 0x80..0xFC are errors.
        SjisCase{"trail_0x7f", "81 7f", nullptr},
        SjisCase{"trail_0x3f", "81 3f", nullptr},
        SjisCase{"trail_0xfd", "81 fd", nullptr},
        SjisCase{"trail_ascii", "81 41 41", "\u3001A"},
        SjisCase{"trail_ascii_unmapped", "85 41", nullptr},
        // Pointers the index leaves empty are errors.
        SjisCase{"unmapped_pointer", "81 ad", nullptr},
        SjisCase{"unmapped_row", "85 9f", nullptr},
        SjisCase{"beyond_index", "fc 4c", nullptr},
        SjisCase{"beyond_index_last", "fc fc", nullptr},
        // The user-defined rows (pointers 8836..10715) map to the private-use area.
        SjisCase{"eudc_first", "f0 40", "\ue000"},
        SjisCase{"eudc_last", "f9 fc", "\ue757"},
        SjisCase{"before_eudc", "ef fc", nullptr},
        // A lead at the end of the input is an error.
        SjisCase{"lone_lead", "41 82", nullptr},
        SjisCase{"empty", "", ""}),
    [](const testing::TestParamInfo<SjisCase>& info) { return std::string(info.param.name); });

TEST(ShiftJisZero, KeepsZeroBytes) {
    EXPECT_EQ(sjis("41 00 42"), std::string("A\0B", 3));
}

TEST(Windows1252, MapsEveryByte) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    std::string text = decode_windows_1252(all);
    EXPECT_EQ(decode_windows_1252(hex("80 81 8d 9f a0 ff 41")), "\u20ac\u0081\u008d\u0178\u00a0\u00ffA");
    EXPECT_EQ(decode_windows_1252(hex("82 8a 9c")), "\u201a\u0160\u0153");
    EXPECT_EQ(decode_windows_1252(hex("00")), std::string("\0", 1));
    std::size_t code_points = 0;
    for (unsigned char c : text) code_points += (c & 0xC0) != 0x80;
    EXPECT_EQ(code_points, 256u);
}

}  // namespace
}  // namespace plenwick::property
