// One row per failure text of read_sab, each with the byte offset it names.
#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>

#include "solid/sab/sab_reader.hpp"
#include "support/sab_encoder.hpp"
#include "support/sab_fixtures.hpp"

namespace plenwick::sab {
namespace {

using testkit::SabEncoder;
using testkit::SabHeaderFields;
using testkit::SabSignatureKind;

// limits start wide so that only the limit a row lowers can trip. domain defaults to a non-empty
// name, so only the row that clears it hits the domain check.
struct Failure {
    Bytes data;
    std::string message;
    std::uint64_t offset;
    SabLimits limits = testkit::wide_sab_limits();
    std::string domain = "test";
};

// Length of the encoded header alone, used to place offsets relative to where the records begin.
std::uint64_t header_end(SabHeaderFields header = {}, SabSignatureKind kind = SabSignatureKind::Asm4) {
    SabEncoder e(kind);
    return e.header(header).size();
}

SabHeaderFields with_flags(std::int64_t flags) {
    SabHeaderFields s;
    s.flags = flags;
    return s;
}

// Each Failure is built only when its row runs, so the encoding happens under that row's
// SCOPED_TRACE.
struct Row {
    const char* name;
    std::function<Failure()> make;
};

const Row kRows[] = {
    {"input limit", [] {
         Bytes d = testkit::minimal_sab();
         Failure f{d, "input exceeds byte limit", 0};
         // One byte under the input's size: the input is refused at offset 0, before any parsing.
         f.limits.max_input_bytes = d.size() - 1;
         return f;
     }},
    {"empty domain", [] {
         Failure f{testkit::minimal_sab(), "source domain must not be empty", 0};
         f.domain = "";
         return f;
     }},
    {"signature", [] {
         Bytes d = testkit::minimal_sab();
         // A changed byte inside the signature is reported at offset 0, the signature's start, not
         // at the byte itself.
         d[14] = '9';
         return Failure{d, "unrecognized binary signature", 0};
     }},
    {"short signature", [] { return Failure{Bytes{'A', 'S', 'M'}, "unrecognized binary signature", 0}; }},
    {"ASM with ACIS version", [] {
         SabHeaderFields s;
         s.save_version = 21800;
         // The signature kind and the save version must agree. Version, flag and count errors all
         // name offset 15, the first byte after the signature, rather than the field at fault.
         return Failure{SabEncoder().header(s).take(), "unsupported SAB save version 21800", 15};
     }},
    {"ACIS with ASM version", [] {
         return Failure{SabEncoder(SabSignatureKind::Acis).header().take(), "unsupported SAB save version 23200",
                        15};
     }},
    {"negative version", [] {
         SabHeaderFields s;
         s.save_version = -5;
         return Failure{SabEncoder(SabSignatureKind::Asm8).header(s).take(), "unsupported SAB save version -5", 15};
     }},
    {"flags 256", [] { return Failure{SabEncoder().header(with_flags(256)).take(), "invalid header counts/flags", 15}; }},
    {"flags -1", [] { return Failure{SabEncoder().header(with_flags(-1)).take(), "invalid header counts/flags", 15}; }},
    {"count -1", [] {
         SabHeaderFields s;
         s.first_count = -1;
         return Failure{SabEncoder().header(s).take(), "invalid header counts/flags", 15};
     }},
    {"header integer missing", [] {
         SabEncoder e;
         // With a 15-byte signature and 4-byte untagged integers, three integers end at 15 + 12 =
         // 27. The lone byte there cannot complete a fourth integer.
         e.signature().untagged(23200).untagged(0).untagged(0).byte(0);
         return Failure{e.take(), "truncated payload", 27};
     }},
    {"header integer missing, width 8", [] {
         SabEncoder e(SabSignatureKind::Asm8);
         // With 8-byte integers, two end at 15 + 16 = 31.
         e.signature().untagged(23200).untagged(0).byte(0);
         return Failure{e.take(), "truncated payload", 31};
     }},
    {"header string tag 8", [] {
         SabEncoder e;
         // 15 + 16 for four integers is 31, and the three bytes of str("p") bring it to 34, the
         // first byte of the second string.
         e.signature().untagged(23200).untagged(0).untagged(0).untagged(0).str("p").str16("k");
         return Failure{e.take(), "expected header string tag 7", 34};
     }},
    {"header double tag 5", [] {
         SabEncoder e;
         e.signature().untagged(23200).untagged(0).untagged(0).untagged(0).str("").str("").str("");
         // The offset is taken just before the wrongly typed value, so the error names that
         // value's first byte.
         const auto at = e.size();
         e.float32(1);
         return Failure{e.take(), "expected finite header double", at};
     }},
    {"header double NaN", [] {
         SabHeaderFields s;
         s.resnor = std::nan("");
         // The NaN sits 9 bytes before the header's end, which is where the failing double begins
         // in this encoder's layout.
         return Failure{SabEncoder().header(s).take(), "expected finite header double", header_end(s) - 9};
     }},
    {"header token budget", [] {
         Failure f{testkit::minimal_sab(), "token limit exceeded", header_end() + 2 + 9};
         // With six tokens allowed, the budget runs out inside the first record, 2 + 9 bytes past
         // the header.
         f.limits.max_tokens = 6;
         return f;
     }},
    {"unknown tag in record", [] {
         SabEncoder e = testkit::started_sab();
         // The offset after the identifier is where the bad tag byte begins.
         const auto at = e.record("body").size();
         e.byte(0x01).end();
         return Failure{e.take(), "unknown tag 0x01", at};
     }},
    {"negative string length in record", [] {
         SabEncoder e = testkit::started_sab();
         const auto at = e.record("body").size();
         e.str_wide_length(-7, 0x12).end();
         return Failure{e.take(), "negative string length", at};
     }},
    {"string limit in record", [] {
         SabHeaderFields s;
         s.kernel_version = "k";
         s.product_id = "p";
         Failure f{testkit::started_sab(s).take(), "string exceeds limit", header_end(s) + 11 + 10 + 2};
         f.limits.max_string_bytes = 12;  // "asmheader" passes, "232.6.0.65535" does not
         return f;
     }},
    {"string limit in identifier", [] {
         SabHeaderFields s;
         s.kernel_version = "k";
         s.product_id = "p";
         // A limit of 8 stops at the first record's identifier, 2 bytes past the header, before
         // any record value is read.
         Failure f{testkit::started_sab(s).take(), "string exceeds limit", header_end(s) + 2};
         f.limits.max_string_bytes = 8;
         return f;
     }},
    {"invalid UTF-8 in record", [] {
         SabEncoder e = testkit::started_sab();
         const auto at = e.record("body").size();
         e.byte(0x07).byte(0x01).byte(0xFE).end();
         // 0xFE never occurs in UTF-8. The offset skips the 2 bytes that precede the string's
         // content, so the error names the byte range of the text, not its tag.
         return Failure{e.take(), "invalid UTF-8", at + 2};
     }},
    {"expected record identifier", [] {
         SabEncoder e = testkit::started_sab();
         const auto at = e.size();
         // A record must open with an identifier, so a leading reference fails at the record's
         // start.
         e.ref(-1).end();
         return Failure{e.take(), "expected record identifier", at};
     }},
    {"identifier lineage", [] {
         SabEncoder e = testkit::started_sab();
         // Thirty-three continued parts are read; the error is reported at the final part that
         // closes the chain.
         for (int i = 0; i < 33; ++i) e.ident_part("x", false);
         const auto at = e.size();
         e.ident_part("y", true);
         return Failure{e.take(), "identifier lineage exceeds limit", at};
     }},
    {"record limit", [] {
         SabEncoder e = testkit::started_sab();
         const auto at = e.size();
         e.record("body").end().end_marker();
         Failure f{e.take(), "record limit exceeded", at};
         // The asmheader record uses the only allowed slot, so the next record fails at its start.
         f.limits.max_records = 1;
         return f;
     }},
    {"record limit before history", [] {
         SabEncoder e = testkit::started_sab(with_flags(3));
         const auto at = e.size();
         e.history();
         Failure f{e.take(), "record limit exceeded", at};
         // A history section counts against the record limit as an ordinary record does.
         f.limits.max_records = 1;
         return f;
     }},
    {"history without flag", [] {
         SabEncoder e = testkit::started_sab(with_flags(2));
         const auto at = e.size();
         // With flags 2 a history section is refused, unlike the rows that use flags 1 or 3.
         e.history("delta_state");
         return Failure{e.take(), "history without header flag", at};
     }},
    {"record without values", [] {
         SabEncoder e = testkit::started_sab();
         const auto at = e.size();
         // A body needs more than one value. Both rows report the error at the record's start, not
         // at the point where values ran out.
         e.ident("body").end().end_marker();
         return Failure{e.take(), "missing entity field", at};
     }},
    {"record with one value", [] {
         SabEncoder e = testkit::started_sab();
         const auto at = e.size();
         e.ident("body").ref(-1).end().end_marker();
         return Failure{e.take(), "missing entity field", at};
     }},
    {"first value not a reference", [] {
         SabEncoder e = testkit::started_sab();
         const auto at = e.size();
         // Value errors also name the record's start: the first value must be a reference, and a
         // subtype open does not count as one.
         e.ident("body").integer(-1).integer(0).end().end_marker();
         return Failure{e.take(), "expected reference", at};
     }},
    {"first value a subtype marker", [] {
         SabEncoder e = testkit::started_sab();
         const auto at = e.size();
         e.ident("body").open().close().end().end_marker();
         return Failure{e.take(), "expected reference", at};
     }},
    {"second value not an integer", [] {
         SabEncoder e = testkit::started_sab();
         const auto at = e.size();
         // The second value must be an integer; a real fails.
         e.ident("body").ref(-1).real(0).end().end_marker();
         return Failure{e.take(), "expected integer", at};
     }},
    {"subtype too deep", [] {
         SabEncoder e = testkit::started_sab();
         e.record("body").open().open();
         const auto at = e.size();
         e.open().close().close().close().end().end_marker();
         Failure f{e.take(), "subtype depth limit exceeded", at};
         // Depth 2 allows two opens; the third open fails at its own offset.
         f.limits.max_subtype_depth = 2;
         return f;
     }},
    {"unmatched subtype close", [] {
         SabEncoder e = testkit::started_sab();
         e.record("body").open().close();
         const auto at = e.size();
         // The second close has no open left to match.
         e.close().end().end_marker();
         return Failure{e.take(), "unmatched subtype close", at};
     }},
    {"record ends inside subtype", [] {
         SabEncoder e = testkit::started_sab();
         e.record("body").open().open().close();
         const auto at = e.size();
         // The end comes while one open is still unmatched, so the error names the end's offset.
         e.end().end_marker();
         return Failure{e.take(), "record ends inside subtype", at};
     }},
    {"record cut short", [] {
         SabEncoder e = testkit::started_sab();
         e.record("body").ref(1);
         const auto at = e.size();
         // The stream ends right after ref(1), and the error names that end-of-data offset.
         return Failure{e.take(), "truncated payload", at};
     }},
    {"history pre-check", [] {
         SabEncoder e = testkit::started_sab(with_flags(1));
         // Before a history section, the references read so far are checked against the 2 entities
         // seen, asmheader and body. The error names the history's offset.
         e.record("body").ref(-1).ref(2).ref(-1).ref(-1).end();
         const auto at = e.size();
         e.history();
         return Failure{e.take(), "ACIS reference $2 is outside a model of 2 entities", at};
     }},
    {"missing end marker", [] {
         Bytes d = testkit::started_sab().take();
         return Failure{d, "missing end marker", d.size()};
     }},
    {"two terminators after end marker", [] {
         SabEncoder e = testkit::started_sab();
         // One terminator after the end marker is accepted, as the last row also shows; a second
         // one fails at its own offset.
         e.end_marker().end();
         const auto at = e.size();
         e.end();
         return Failure{e.take(), "data after end marker", at};
     }},
    {"record after end marker", [] {
         SabEncoder e = testkit::started_sab();
         const auto at = e.end_marker().size();
         e.record("body").end();
         return Failure{e.take(), "data after end marker", at};
     }},
    {"record zero not asmheader", [] {
         SabEncoder e;
         // Record zero must be asmheader. Whether another record, the end marker or a history
         // comes first, the error names the byte after the header.
         e.header().record("body").end().end_marker();
         return Failure{e.take(), "expected asmheader record zero", header_end()};
     }},
    {"no records", [] {
         SabEncoder e;
         e.header().end_marker();
         return Failure{e.take(), "expected asmheader record zero", header_end()};
     }},
    {"history as record zero", [] {
         SabEncoder e;
         e.header(with_flags(1)).history("delta_state");
         return Failure{e.take(), "expected asmheader record zero", header_end(with_flags(1))};
     }},
    {"model reference outside", [] {
         SabEncoder e = testkit::started_sab();
         e.record("body").ref(-1).ref(99).ref(-1).ref(-1).end().end_marker();
         Bytes d = e.take();
         // With no history, references are checked only after the whole stream is read, so the
         // offset is the data's size. The model holds asmheader plus one body.
         return Failure{d, "ACIS reference $99 is outside a model of 2 entities", d.size()};
     }},
    {"model references outside, the first in table order named", [] {
         // Neither the greatest (90) nor the least (-9) reference comes first.
         SabEncoder e = testkit::started_sab();
         // The model has 3 entities. Reference 1 in the first record passes, so 40 is the first
         // failure met in table order.
         e.record("x").ref(1).ref(40).end().record("x").ref(90).ref(-9).end().end_marker();
         Bytes d = e.take();
         return Failure{d, "ACIS reference $40 is outside a model of 3 entities", d.size()};
     }},
    {"history pre-check, the first in table order named", [] {
         SabEncoder e = testkit::started_sab(with_flags(1));
         // Among the 3 entities read before the history, 5 is the first reference out of range in
         // table order.
         e.record("x").ref(-1).ref(5).end().record("x").ref(7).ref(-4).end();
         const auto at = e.size();
         e.history();
         return Failure{e.take(), "ACIS reference $5 is outside a model of 3 entities", at};
     }},
    {"model attribute outside, after a terminator", [] {
         SabEncoder e = testkit::started_sab();
         // An attribute of -2 is checked like a reference. The accepted terminator after the
         // marker puts the offset at the very end of the data.
         e.record("point", -2).ref(-1).position(0, 0, 0).end().end_marker().end();
         Bytes d = e.take();
         return Failure{d, "ACIS reference $-2 is outside a model of 2 entities", d.size()};
     }},
};

TEST(SabReaderErrors, EachFailureTextAndOffset) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const Failure f = row.make();
        // Each row must fail, with both the message and the offset it gives, and text() must join
        // the two as "SAB byte <offset>: <message>".
        auto r = read_sab(f.data, f.domain, f.limits);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, f.message);
        EXPECT_EQ(r.error().offset, f.offset);
        EXPECT_EQ(r.error().text(), fmt::format("SAB byte {}: {}", f.offset, f.message));
    }
}

}  // namespace
}  // namespace plenwick::sab
