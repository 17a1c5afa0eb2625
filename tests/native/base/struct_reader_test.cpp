/*
 * Tests a bounded little-endian reader over a byte buffer. A read that runs short fails without
 * moving the position, and finish_structure reports any bytes left over. Length-prefixed strings
 * check their count against a bound before touching the body, then validate the body as UTF-8 or
 * UTF-16.
 */
#include "base/struct_reader.hpp"

#include <gtest/gtest.h>

#include "support/testkit.hpp"

namespace plenwick {
namespace {

using testkit::ByteBuilder;
using testkit::hex;

TEST(StructReader, FixedReadsAreLittleEndianAndBounded) {
    Bytes b = hex("01 02 03");
    StructReader r(b);
    auto u32 = r.read_u32();
    ASSERT_FALSE(u32.ok());
    EXPECT_EQ(u32.error_text(), "truncated structure at byte 0");
    // The failed four-byte read left the position at 0, so the two-byte read starts there.
    EXPECT_EQ(r.pos(), 0u);
    EXPECT_EQ(*r.read_u16(), 0x0201);
    EXPECT_EQ(r.pos(), 2u);
    EXPECT_EQ(*r.read_u8(), 3);
    EXPECT_EQ(r.read_u8().error_text(), "truncated structure at byte 3");

    Bytes wide = hex("efcdab8967452301 78563412");
    StructReader w(wide);
    EXPECT_EQ(*w.read_u64(), 0x0123456789abcdefULL);
    // peek_u32 reads without advancing; repeating it gives the same value and the position stays
    // at 8.
    EXPECT_EQ(*w.peek_u32(), 0x12345678u);
    EXPECT_EQ(*w.peek_u32(), 0x12345678u);
    EXPECT_EQ(w.pos(), 8u);
    EXPECT_EQ(*w.read_u32(), 0x12345678u);
    EXPECT_TRUE(w.finish_structure().ok());
}

TEST(StructReader, SkipOverflowIsLengthOverflowNotTruncation) {
    Bytes b(4);
    StructReader r(b);
    ASSERT_TRUE(r.skip_bytes(2).ok());
    // 2 + (UINT64_MAX - 1) overflows 64 bits. This is reported as length overflow and leaves the
    // position at 2, as the next error shows.
    EXPECT_EQ(r.skip_bytes(UINT64_MAX - 1).error_text(), "length overflow");
    EXPECT_EQ(r.take_bytes(3).error_text(), "truncated structure at byte 2");
    auto taken = r.take_bytes(2);
    ASSERT_TRUE(taken.ok());
    // The taken bytes point into the original buffer at offset 2.
    EXPECT_EQ(taken->data(), b.data() + 2);
}

TEST(StructReader, GuidBytesKeepStoredOrder) {
    Bytes b = hex("9ec22ba4d411e801 60002db3ee29fbb0");
    StructReader r(b);
    auto g = r.read_guid_bytes();
    ASSERT_TRUE(g.ok());
    EXPECT_TRUE(std::equal(g->begin(), g->end(), b.begin()));
}

TEST(StructReader, CountsAreCheckedBeforeBodies) {
    struct Case {
        const char* name;
        Bytes input;
        bool str16;
        const char* error;  // nullptr: success
        std::uint64_t pos_after;
    };
    // Holds exactly 65536 body bytes, the str8 bound, filled with 'a' after the 4-byte count.
    Bytes str8_max = ByteBuilder().u32(65536).zeros(65536).take();
    for (auto& c : str8_max) if (&c >= str8_max.data() + 4) c = 'a';
    // pos_after shows the order of checks: a count over the bound or a short body stops right
    // after the count, at 4, while an encoding error leaves the position past the whole body.
    const Case cases[] = {
        {"str8 at its bound", str8_max, false, nullptr, 4 + 65536},
        {"str8 above its bound", ByteBuilder().u32(65537).zeros(8).take(), false, "count 65537 exceeds 65536 at 0", 4},
        {"str16 above its bound", ByteBuilder().u32(4097).take(), true, "count 4097 exceeds 4096 at 0", 4},
        {"str16 short body", ByteBuilder().u32(3).zeros(5).take(), true, "truncated structure at byte 4", 4},
        {"str16 lone surrogate", ByteBuilder().u32(1).u16(0xD800).take(), true, "invalid UTF-16", 6},
        {"str8 invalid byte", ByteBuilder().u32(1).u8(0xFF).take(), false, "invalid UTF-8", 5},
        {"str8 empty", ByteBuilder().u32(0).take(), false, nullptr, 4},
        {"str16 empty", ByteBuilder().u32(0).take(), true, nullptr, 4},
        {"str8 overlong NUL", ByteBuilder().u32(2).u8(0xC0).u8(0x80).take(), false, "invalid UTF-8", 6},
        {"str8 encoded surrogate", ByteBuilder().u32(3).raw(hex("eda080")).take(), false, "invalid UTF-8", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StructReader r(c.input);
        auto text = c.str16 ? r.read_str16() : r.read_str8();
        if (c.error) {
            ASSERT_FALSE(text.ok());
            EXPECT_EQ(text.error_text(), c.error);
        } else {
            EXPECT_TRUE(text.ok());
        }
        EXPECT_EQ(r.pos(), c.pos_after);
    }
}

TEST(StructReader, Str16DecodesPairsAndKeepsNul) {
    // The count is in UTF-16 units: 'A', a NUL and one surrogate pair make 4 units, which decode
    // to 6 UTF-8 bytes.
    Bytes b = ByteBuilder().u32(4).u16('A').u16(0).u16(0xD83D).u16(0xDE00).take();
    StructReader r(b);
    auto text = r.read_str16();
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, std::string("A\0\xF0\x9F\x98\x80", 6));
}

TEST(StructReader, FinishReportsTheSuffix) {
    Bytes b(10);
    StructReader r(b);
    ASSERT_TRUE(r.skip_bytes(8).ok());
    EXPECT_EQ(r.finish_structure().error_text(), "unconsumed structure suffix at 8 of 10");
}

}  // namespace
}  // namespace plenwick
