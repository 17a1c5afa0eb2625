/*
 * Exercises the drawing field readers on hand-built byte strings. Each test wraps the bytes in a
 * Reader, calls one read_* function on its context, and then checks the status, the fields
 * appended, the payload cursor and the budget left over. A read charges the shared budget before
 * it reads any bytes, and a failed read gets no refund. Recorded offsets are the cursor position
 * plus the base of 100 given to the context.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "drawing/field_readers.hpp"
#include "support/drawing_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::drawing {
namespace {

using testkit::ByteBuilder;

// A context over `bytes` at `major` with the point class as type 0.
struct Reader {
    Bytes bytes;
    std::vector<GuidBytes> types{testkit::drawing::point_class()};
    std::uint64_t budget = 1000;
    // Declared last because members are built in declaration order and the context is handed
    // bytes, types and budget. Reads charge the budget through the context, which is why tests
    // inspect r.budget directly. The 100 is the offset base, so cursor 16 is recorded as 116.
    RecordDecodeContext ctx;

    Reader(Bytes b, std::uint8_t major, std::uint64_t budget_ = 1000)
        : bytes(std::move(b)),
          budget(budget_),
          ctx{*get_drawing_field_profile(major), types, StructReader(bytes), 100, budget, {}} {}
};

TEST(DrawingFieldReaders, BudgetChargesPassAtExactlyTheRemainderAndSpendItOnFailure) {
    ByteBuilder b;
    b.u32(1).u32(2);
    Reader r(b.take(), 28, 1);
    // One word costs one unit, taking the budget from 1 to 0: a charge equal to the remainder
    // still passes.
    EXPECT_TRUE(read_word_field(r.ctx, "a").ok());
    EXPECT_EQ(r.budget, 0u);
    Status second = read_word_field(r.ctx, "b");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error_text(), "RSe aggregate work limit exceeded");
    EXPECT_EQ(r.ctx.payload.pos(), 4u);  // charged before reading

    // The transform costs more than 15 units here, and the failed charge still drains the budget
    // to 0.
    Reader t(Bytes(200, 0), 28, 15);
    Status transform = read_transform_field(t.ctx);
    ASSERT_FALSE(transform.ok());
    EXPECT_EQ(transform.error_text(), "RSe aggregate work limit exceeded");
    EXPECT_EQ(t.budget, 0u);
}

TEST(DrawingFieldReaders, ReferenceListsByTagCountAndMajor) {
    struct Case {
        std::uint8_t major;
        Bytes bytes;
        std::vector<std::uint32_t> refs;
        std::uint64_t span_start;  // cursor of the first element
        const char* error;
    };
    auto list = [](std::initializer_list<std::uint32_t> words) {
        ByteBuilder b;
        for (std::uint32_t w : words) b.u32(w);
        return b.take();
    };
    // With tag 0x30000002 the elements follow four words (tag, count, capacity, then one more);
    // with 0x30000003 they follow three. A count of 0 ends the list, so span_start is 8. A fourth
    // word of 0 passes at major 26 but is refused at 28. The count is read at offset 4. Three
    // elements starting at byte 16 need 12 bytes, but only 4 remain.
    const Case cases[] = {
        {28, list({0x30000002, 0}), {}, 8, nullptr},
        {28, list({0x30000002, 2, 2, 16, 7, 8}), {7, 8}, 16, nullptr},
        {26, list({0x30000002, 1, 4, 0, 9}), {9}, 16, nullptr},
        {28, list({0x30000003, 1, 16, 9}), {9}, 12, nullptr},
        {23, list({0x30000003, 0}), {}, 8, nullptr},
        {29, list({0x30000003, 1, 16, 9}), {}, 0, "unqualified drawing reference list"},
        {31, list({0x30000003, 0}), {}, 0, "unqualified drawing reference list"},
        {28, list({0x30000002, 2, 1, 16, 7, 8}), {}, 0, "drawing list capacity below count"},
        {28, list({0x30000002, 1, 1, 0, 7}), {}, 0, "unqualified drawing field layout"},
        {28, list({0x30000002, 65537}), {}, 0, "count 65537 exceeds 65536 at 4"},
        {28, list({0x30000002, 3, 3, 16, 1}), {}, 0, "truncated structure at byte 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "major " << int(c.major) << " expecting " << (c.error ? c.error : "ok"));
        Reader r(c.bytes, c.major);
        Status s = read_reference_list_field(r.ctx, "refs");
        if (c.error) {
            ASSERT_FALSE(s.ok());
            EXPECT_EQ(s.error_text(), c.error);
            continue;
        }
        ASSERT_TRUE(s.ok()) << s.error_text();
        ASSERT_EQ(r.ctx.fields.size(), 1u);
        const DrawingField& f = r.ctx.fields[0];
        EXPECT_EQ(std::get<std::vector<std::uint32_t>>(f.value), c.refs);
        // For example, two references after four words start at 100+16=116 and end at 116+8=124.
        EXPECT_EQ(f.start_offset, 100 + c.span_start);
        EXPECT_EQ(f.end_offset, 100 + c.span_start + 4 * c.refs.size());
        // The charge is one unit per element, so two references leave 998 and empty lists charge
        // nothing.
        EXPECT_EQ(r.budget, 1000 - c.refs.size());
    }
}

TEST(DrawingFieldReaders, CompactTransformsByPrefixAndMasks) {
    ByteBuilder all_units;
    all_units.u16(0xFFFF).u16(0);
    Reader units(all_units.take(), 28);
    // Two masks alone, with no prefix word: every value comes out 1.0 and the field spans only
    // those 4 bytes.
    ASSERT_TRUE(read_transform_field(units.ctx).ok());
    const auto& t = std::get<CompactTransform>(units.ctx.fields[0].value);
    EXPECT_FALSE(t.prefixed);
    for (double v : t.values) EXPECT_EQ(v, 1.0);
    EXPECT_EQ(units.ctx.fields[0].end_offset - units.ctx.fields[0].start_offset, 4u);

    ByteBuilder signs;
    signs.u32(515).u16(0x0003).u16(0xFFFE);
    // With the word 515 in front the field is flagged as prefixed, and the following masks yield
    // 1, -1 and 0.
    Reader signed_(signs.take(), 28);
    ASSERT_TRUE(read_transform_field(signed_.ctx).ok());
    const auto& s = std::get<CompactTransform>(signed_.ctx.fields[0].value);
    EXPECT_TRUE(s.prefixed);
    EXPECT_EQ(s.values[0], 1.0);
    EXPECT_EQ(s.values[1], -1.0);
    EXPECT_EQ(s.values[2], 0.0);

    // Fewer than four bytes: no prefix is looked for and the masks run short.
    Reader short_(Bytes{0x03, 0x02, 0x00}, 28);
    Status failed = read_transform_field(short_.ctx);
    ASSERT_FALSE(failed.ok());
    // The first mask uses bytes 0 and 1, so the second mask, which starts at byte 2, has one byte
    // left.
    EXPECT_EQ(failed.error_text(), "truncated structure at byte 2");

    ByteBuilder infinite;
    infinite.u16(0).u16(0).u64(0x7FF0000000000000ull);
    Reader inf(infinite.take(), 28);
    Status bad = read_transform_field(inf.ctx);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error_text(), "non-finite compact drawing field");
}

TEST(DrawingFieldReaders, TextsAndFloatListsCheckTheirContent) {
    ByteBuilder empty;
    empty.u32(0);
    Reader e(empty.take(), 28);
    ASSERT_TRUE(read_text_field(e.ctx, "t").ok());
    EXPECT_EQ(std::get<std::string>(e.ctx.fields[0].value), "");
    EXPECT_EQ(e.budget, 1000u);

    ByteBuilder nan;
    nan.f64(1.0).u64(0x7FF8000000000001ull);
    Reader n(nan.take(), 28);
    // Two doubles are charged 2 units before either is checked, and the second one is a NaN.
    Status s = read_f64_list_field(n.ctx, "v", 2);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error_text(), "non-finite drawing field");
    EXPECT_EQ(n.budget, 998u);  // the charge stays taken

    ByteBuilder floats;
    floats.u32(std::bit_cast<std::uint32_t>(2.5f)).u32(0xFF800000u);
    Reader f(floats.take(), 28);
    EXPECT_EQ(read_f32_list_field(f.ctx, "v", 2).error_text(), "non-finite drawing field");

    Reader huge(Bytes(8, 0), 28, std::numeric_limits<std::uint64_t>::max());
    // 2^61 doubles of 8 bytes make 2^64 bytes, one past the largest uint64_t. The budget is at its
    // maximum so that only the length computation can fail.
    EXPECT_EQ(read_f64_list_field(huge.ctx, "v", std::uint64_t{1} << 61).error_text(), "length overflow");
}

TEST(DrawingFieldReaders, PointTypeReferencesNameThePointClass) {
    struct Case {
        std::uint32_t value;
        bool with_types;
        bool ok;
    };
    // Only 0x100 with a non-empty type table passes. In every case nothing is appended and nothing
    // is charged.
    for (const Case& c : {Case{0x100, true, true}, Case{0x100, false, false}, Case{0x101, true, false},
                          Case{0x200, true, false}, Case{0xFF, true, false}}) {
        ByteBuilder b;
        b.u32(c.value);
        Reader r(b.take(), 28);
        // The context is pointed at the vector again after the clear, so it sees the empty table.
        if (!c.with_types) r.types.clear(), r.ctx.types = r.types;
        auto v = read_point_type_reference(r.ctx);
        EXPECT_EQ(v.ok(), c.ok) << std::hex << c.value;
        if (!c.ok) {
            EXPECT_EQ(v.error_text(), "unqualified drawing point type reference");
        }
        EXPECT_TRUE(r.ctx.fields.empty());
        EXPECT_EQ(r.budget, 1000u);
    }
}

}  // namespace
}  // namespace plenwick::drawing
