/*
 * Tests single-token and record-identifier reading. Each case builds bytes with SabEncoder or as a
 * literal, reads at a chosen offset and integer width, and checks the token's tag, kind, absolute
 * span and decoded value. Failing cases check the exact error message and byte offset. Most errors
 * point at the read that ran short or was refused. Identifier tests check that parts join with
 * hyphens, that a lineage is capped at 32 parts, and that string rules apply to each part.
 */
#include "solid/sab/sab_token.hpp"

#include <functional>
#include <gtest/gtest.h>

#include "support/sab_encoder.hpp"

namespace plenwick::sab {
namespace {

using testkit::SabEncoder;
using testkit::SabSignatureKind;

// Default string limit of 1 << 20 = 1048576 bytes, far above any string written here, so only
// tests that pass an explicit limit ever hit it.
constexpr std::uint64_t kNoStringLimit = 1 << 20;

// Forwards to read_sab_token, with the limit made optional so most calls need only the data, start
// offset and width (4 or 8).
SabResult<SabToken> token_at(const Bytes& data, std::uint64_t pos, std::uint8_t width,
                             std::uint64_t max_string = kNoStringLimit) {
    return read_sab_token(data, pos, width, max_string);
}

// The ASSERT_FALSE returns from this helper only, so after a failure here the calling test keeps
// running; it also keeps r.error() from being read on a success.
void expect_error(const SabResult<SabToken>& r, const std::string& message, std::uint64_t offset) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, message);
    EXPECT_EQ(r.error().offset, offset);
}

// One row of the every-tag table. integer, number and text keep their defaults when a kind carries
// no such value. A null text skips the text check, while integer and numbers[0] are compared for
// every row.
struct TokenCase {
    const char* name;
    std::function<void(SabEncoder&)> write;
    TokenKind kind;
    std::int64_t integer = 0;
    double number = 0;
    const char* text = nullptr;
};

// Every tag, read back in both integer widths; a one-byte prefix checks that
// spans are absolute offsets.
TEST(SabToken, EveryTagInBothWidths) {
    // For the two Triple rows, number is the expected first coordinate (1 and -1), and integer
    // stays 0. The tag18 row uses str_wide with an explicit tag 0x12.
    const TokenCase cases[] = {
        {"tag2", [](SabEncoder& e) { e.int8(200); }, TokenKind::Integer, 200},
        {"tag3", [](SabEncoder& e) { e.int16(-300); }, TokenKind::Integer, -300},
        {"tag4", [](SabEncoder& e) { e.integer(-70000); }, TokenKind::Integer, -70000},
        {"tag21", [](SabEncoder& e) { e.integer21(123456); }, TokenKind::Integer, 123456},
        {"tag5", [](SabEncoder& e) { e.float32(1.5f); }, TokenKind::Double, 0, 1.5},
        {"tag6", [](SabEncoder& e) { e.real(-2.25); }, TokenKind::Double, 0, -2.25},
        {"tag7", [](SabEncoder& e) { e.str("abc"); }, TokenKind::String, 0, 0, "abc"},
        {"tag8", [](SabEncoder& e) { e.str16("longer text"); }, TokenKind::String, 0, 0, "longer text"},
        {"tag9", [](SabEncoder& e) { e.str_wide("wide"); }, TokenKind::String, 0, 0, "wide"},
        {"tag18", [](SabEncoder& e) { e.str_wide("alt", 0x12); }, TokenKind::String, 0, 0, "alt"},
        {"tag13", [](SabEncoder& e) { e.ident_part("surface", true); }, TokenKind::String, 0, 0, "surface"},
        {"tag14", [](SabEncoder& e) { e.ident_part("plane", false); }, TokenKind::String, 0, 0, "plane"},
        {"tag10", [](SabEncoder& e) { e.boolean(true); }, TokenKind::Boolean},
        {"tag11", [](SabEncoder& e) { e.boolean(false); }, TokenKind::Boolean},
        {"tag12", [](SabEncoder& e) { e.ref(-1); }, TokenKind::Reference, -1},
        {"tag15", [](SabEncoder& e) { e.open(); }, TokenKind::Marker},
        {"tag16", [](SabEncoder& e) { e.close(); }, TokenKind::Marker},
        {"tag17", [](SabEncoder& e) { e.end(); }, TokenKind::Marker},
        {"tag19", [](SabEncoder& e) { e.position(1, 2, 3); }, TokenKind::Triple, 0, 1},
        {"tag20", [](SabEncoder& e) { e.vector(-1, 0, 0.5); }, TokenKind::Triple, 0, -1},
        {"tag22", [](SabEncoder& e) { e.opaque16(); }, TokenKind::Marker},
        {"tag23", [](SabEncoder& e) { e.opaque8(); }, TokenKind::Marker},
    };
    // Each table row runs once per signature kind, and the reader gets the matching width from
    // e.width().
    for (auto kind : {SabSignatureKind::Asm4, SabSignatureKind::Asm8}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SabEncoder e(kind);
            // The 0x99 prefix puts the token at offset 1, so start == 1 and end == data.size() can
            // only pass if spans are absolute offsets into the input.
            e.byte(0x99);
            c.write(e);
            const Bytes data = e.take();
            auto r = token_at(data, 1, e.width());
            ASSERT_TRUE(r.ok()) << r.error().text();
            // The tag reported must be the first byte the writer emitted, the byte at offset 1.
            EXPECT_EQ(r->tag, data[1]);
            EXPECT_EQ(r->kind, c.kind);
            EXPECT_EQ(r->start, 1u);
            EXPECT_EQ(r->end, data.size());
            EXPECT_EQ(r->integer, c.integer);
            EXPECT_EQ(r->numbers[0], c.number);
            if (c.text) {
                EXPECT_EQ(r->text, c.text);
            }
            // Only tag 0x0A (the `true` row) may set boolean. The tag 11 `false` row and every
            // non-boolean kind must leave it false.
            EXPECT_EQ(r->boolean, data[1] == 0x0A);
        }
    }
}

TEST(SabToken, WideFieldsTakeTheFileWidth) {
    // The same reference is 5 bytes long at width 4 and 9 at width 8.
    SabEncoder four(SabSignatureKind::Asm4), eight(SabSignatureKind::Asm8);
    // Width 4 gives 1 tag byte + 4 payload bytes = 5, and width 8 gives 1 + 8 = 9.
    four.ref(0x12345678);
    eight.ref(0x123456789abcLL);
    EXPECT_EQ(four.size(), 5u);
    EXPECT_EQ(eight.size(), 9u);
    EXPECT_EQ(token_at(four.bytes(), 0, 4)->integer, 0x12345678);
    EXPECT_EQ(token_at(eight.bytes(), 0, 8)->integer, 0x123456789abcLL);
    // A width-4 integer is a signed 32-bit value widened.
    SabEncoder neg(SabSignatureKind::Asm4);
    neg.integer(-2);
    // -2 stored as a 32-bit field must come back as -2, not as 0xFFFFFFFE, so the reader
    // sign-extends.
    EXPECT_EQ(token_at(neg.bytes(), 0, 4)->integer, -2);
}

TEST(SabToken, UnknownTagsNameTheirByte) {
    // Each message spells the byte as two lowercase hex digits. 0x18 is one past tag 23, the
    // highest tag in the table above.
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x00, "unknown tag 0x00"}, {0x01, "unknown tag 0x01"}, {0x18, "unknown tag 0x18"}, {0xff, "unknown tag 0xff"}};
    for (const auto& [tag, message] : cases) {
        // Two 0x0A bytes come before the tag, so the error offset of 2 is the tag's own position.
        const Bytes data{0x0A, 0x0A, tag, 0x00, 0x00};
        expect_error(token_at(data, 2, 4), message, 2);
    }
}

TEST(SabToken, TruncatedPayloadsFailAtTheFailedRead) {
    // Only fixed-size payloads appear here; string tags have their own ordering test below.
    const std::function<void(SabEncoder&)> writers[] = {
        [](SabEncoder& e) { e.int8(1); },      [](SabEncoder& e) { e.int16(1); },
        [](SabEncoder& e) { e.integer(1); },   [](SabEncoder& e) { e.integer21(1); },
        [](SabEncoder& e) { e.float32(1); },   [](SabEncoder& e) { e.real(1); },
        [](SabEncoder& e) { e.ref(1); },       [](SabEncoder& e) { e.position(1, 2, 3); },
        [](SabEncoder& e) { e.vector(1, 2, 3); }, [](SabEncoder& e) { e.opaque16(); },
        [](SabEncoder& e) { e.opaque8(); },
    };
    for (auto kind : {SabSignatureKind::Asm4, SabSignatureKind::Asm8}) {
        for (const auto& write : writers) {
            SabEncoder e(kind);
            write(e);
            Bytes data = e.take();
            // Dropping the final byte leaves every payload one byte short. Every case, including
            // three-double payloads such as position, reports offset 1, the first payload byte.
            data.pop_back();
            expect_error(token_at(data, 0, e.width()), "truncated payload", 1);
        }
    }
    // Reading at the end of the input fails where the tag byte would be.
    expect_error(token_at(Bytes{0x0A}, 1, 4), "truncated payload", 1);
}

TEST(SabToken, StringChecksInOrder) {
    // Length field missing, then body short: both at the failed read.
    expect_error(token_at(Bytes{0x07}, 0, 4), "truncated payload", 1);
    // Tag 8 has a two-byte length and gets one byte of it; tag 9 at width 4 has a four-byte length
    // and gets two. Both report offset 1, where the length field starts.
    expect_error(token_at(Bytes{0x08, 0x05}, 0, 4), "truncated payload", 1);
    expect_error(token_at(Bytes{0x09, 0x05, 0x00}, 0, 4), "truncated payload", 1);
    // Once the length is read, a short body is reported at the body's start: offset 2 after tag
    // 7's one-byte length, offset 3 after tag 8's two-byte length.
    expect_error(token_at(Bytes{0x07, 0x05, 'a', 'b'}, 0, 4), "truncated payload", 2);
    expect_error(token_at(Bytes{0x08, 0x03, 0x00, 'a'}, 0, 4), "truncated payload", 3);
    // The limit is tested before the bytes are looked for, at the first body byte.
    SabEncoder big;
    // Only the length 1000 is written, with no body, so the limit error at offset 5 (1 tag byte +
    // 4 length bytes) shows the limit is checked before the body is looked for.
    big.str_wide_length(1000);
    expect_error(token_at(big.bytes(), 0, 4, 999), "string exceeds limit", 5);
    SabEncoder exact;
    exact.str("abcd");
    // The limit is inclusive: a length of 4 passes with limit 4 and fails with limit 3.
    EXPECT_TRUE(token_at(exact.bytes(), 0, 4, 4).ok());
    expect_error(token_at(exact.bytes(), 0, 4, 3), "string exceeds limit", 2);
    // Invalid UTF-8 after a valid length, and an overlong form.
    expect_error(token_at(Bytes{0x07, 0x02, 0xC3, 0x28}, 0, 4), "invalid UTF-8", 2);
    expect_error(token_at(Bytes{0x07, 0x02, 0xC0, 0xAF}, 0, 4), "invalid UTF-8", 2);
    EXPECT_EQ(token_at(Bytes{0x07, 0x02, 0xC3, 0xA9}, 0, 4)->text, "\xC3\xA9");
}

TEST(SabToken, NegativeWideLengthsFailAtTheTag) {
    for (auto kind : {SabSignatureKind::Asm4, SabSignatureKind::Asm8}) {
        for (std::uint8_t tag : {0x09, 0x12}) {
            SabEncoder e(kind);
            e.byte(0x0A).str_wide_length(-1, tag);
            // The 0x0A prefix puts the tag at offset 1. A negative length is reported there, at
            // the tag, rather than at the length field.
            expect_error(token_at(e.bytes(), 1, e.width()), "negative string length", 1);
        }
    }
    // Width 8 reads the length as 8 bytes: a large value is checked against the limit.
    SabEncoder e(SabSignatureKind::Asm8);
    // INT64_MAX is positive, so it passes the sign check. Against the default limit it fails at
    // offset 9 (tag + 8 length bytes). With a UINT64_MAX limit it passes the limit check and fails
    // as a short body at that same offset.
    e.str_wide_length(INT64_MAX);
    expect_error(token_at(e.bytes(), 0, 8), "string exceeds limit", 9);
    expect_error(token_at(e.bytes(), 0, 8, UINT64_MAX), "truncated payload", 9);
}

// Wraps read_record_identifier's out-parameter style in a SabResult. The error is returned only
// when the reader reports failure.
SabResult<RecordIdentifier> identifier(const Bytes& data, std::uint64_t pos = 0,
                                       std::uint64_t max_string = kNoStringLimit) {
    // Stale values go in first so that the checks show the reader replaces both type_name and end,
    // rather than appending to or keeping them.
    RecordIdentifier id{"left from an earlier record", 99};
    SabError error;
    if (!read_record_identifier(data, pos, max_string, id, error)) return error;
    return id;
}

TEST(SabIdentifier, PartsJoinWithHyphens) {
    SabEncoder e;
    // Parts written with ident_part(..., false) continue the identifier, and the one written with
    // true ends it. The trailing end() byte is not part of the identifier.
    e.ident_part("plane", false).ident_part("surface", true).end();
    auto r = identifier(e.bytes());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->type_name, "plane-surface");
    // end is the offset just past the final part, one byte before the end marker, so the marker is
    // left for the caller.
    EXPECT_EQ(r->end, e.size() - 1);
    SabEncoder one;
    one.ident_part("body", true);
    EXPECT_EQ(identifier(one.bytes())->type_name, "body");
    // Parts may be empty; they still count and still join.
    SabEncoder empty;
    empty.ident_part("", false).ident_part("x", true);
    // An empty first part still gets its hyphen, which gives "-x".
    EXPECT_EQ(identifier(empty.bytes())->type_name, "-x");
}

TEST(SabIdentifier, LineageOfThirtyTwoPartsOnly) {
    for (int parts : {32, 33}) {
        SabEncoder e;
        for (int i = 1; i < parts; ++i) e.ident_part("p", false);
        e.ident_part("last", true);
        auto r = identifier(e.bytes());
        if (parts == 32) {
            ASSERT_TRUE(r.ok());
            // 31 parts of "p" each add "p-" and the last adds "last", giving 31 * 2 + 4 = 66
            // characters.
            EXPECT_EQ(r->type_name.size(), 31u * 2 + 4);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().message, "identifier lineage exceeds limit");
            // The 33-part lineage fails at e.size(), the offset just after its last part was read.
            EXPECT_EQ(r.error().offset, e.size());
        }
    }
    // The 33rd part fails even when it is not the last one, right after it is read.
    SabEncoder e;
    // Each "p" part is 3 bytes (tag, one-byte length, 'p'). Forty non-final parts would run past
    // the cap, and the failure comes at 33 * 3 = 99, right after the 33rd part and before the 34th
    // is read.
    for (int i = 0; i < 40; ++i) e.ident_part("p", false);
    auto r = identifier(e.bytes());
    EXPECT_EQ(r.error().message, "identifier lineage exceeds limit");
    EXPECT_EQ(r.error().offset, 33u * 3);
}

TEST(SabIdentifier, Failures) {
    // Neither tag 13 nor 14, first part or later part.
    auto first = identifier(Bytes{0x0C, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(first.error().message, "expected record identifier");
    EXPECT_EQ(first.error().offset, 0u);
    SabEncoder later;
    later.ident_part("a", false).byte(0x07).byte(0x01).byte('b');
    EXPECT_EQ(identifier(later.bytes()).error().message, "expected record identifier");
    // The first part "a" occupies bytes 0 to 2, so the foreign tag 7 that follows is refused at
    // offset 3.
    EXPECT_EQ(identifier(later.bytes()).error().offset, 3u);
    // Input ends after a leading part, or inside a part.
    SabEncoder open;
    open.ident_part("a", false);
    EXPECT_EQ(identifier(open.bytes()).error().message, "truncated payload");
    // A non-final part with nothing after it fails at offset 3, where the next part's tag would
    // be.
    EXPECT_EQ(identifier(open.bytes()).error().offset, 3u);
    // A lone 0x0D fails at 1, where its length byte is missing. A length of 4 with one body byte
    // fails at 2, where the body starts.
    EXPECT_EQ(identifier(Bytes{0x0D}).error().offset, 1u);
    EXPECT_EQ(identifier(Bytes{0x0D, 0x04, 'b'}).error().offset, 2u);
    // Parts obey the string limit and UTF-8.
    SabEncoder long_part;
    long_part.ident_part("surface", true);
    // "surface" is 7 bytes, so limit 6 refuses it at offset 2, the part's body start, while limit
    // 7 accepts it.
    EXPECT_EQ(identifier(long_part.bytes(), 0, 6).error().message, "string exceeds limit");
    EXPECT_EQ(identifier(long_part.bytes(), 0, 6).error().offset, 2u);
    EXPECT_TRUE(identifier(long_part.bytes(), 0, 7).ok());
    EXPECT_EQ(identifier(Bytes{0x0D, 0x01, 0xFF}).error().message, "invalid UTF-8");
}

}  // namespace
}  // namespace plenwick::sab
