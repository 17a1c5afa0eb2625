/*
 * Tests parse_meta_stream on Meta streams built by the test kit: a header that carries the mark,
 * display name, segment id, state words, timestamps and body form, followed by a compressed body.
 * The body holds forward sections 1 to 4, each a count word, its payload and a span word, with the
 * type table as section 4. Middle sections 5 to 10, section 11 and a 16-byte terminal id follow.
 * Parse options widen what passes or fill extra outputs. Inflation draws on a shared budget and
 * the section counts on a work budget, both passed by reference.
 */
#include "storage/rse/meta_stream.hpp"

#include <functional>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "storage/inflate.hpp"
#include "support/rse_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::rse {
namespace {

using testkit::ByteBuilder;
using testkit::hex;
namespace tk = testkit::rse;

// Byte i is (seed + 3 * i) mod 256, so sections built from different seeds can be told apart when
// compared by content.
Bytes fill(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + 3 * i);
    return b;
}

// Every section is populated with a distinct count and payload; middle[i] is section 5 + i.
tk::MetaBodyLayout full_body() {
    tk::MetaBodyLayout b;
    b.body_header_words = {1, 2, 3, 4, 5, 6, 7};
    b.record_words = {0x80000003u, 16, 0x80000000u};
    b.section2_count = 2;
    b.section3_count = 1;
    for (std::uint8_t i = 0; i < 3; ++i) {
        b.type_table.push_back({tk::guid_from_seed(static_cast<std::uint8_t>(0x50 + i)), static_cast<std::uint16_t>(i),
                                10u + i, 0x22, 0x33});
    }
    b.middle[0] = {0xFFFFFFFFu, fill(5, 0x05)};  // section 5: its word is no count
    b.middle[1] = {3, fill(6, 0x06)};
    b.middle[2] = {4, fill(7, 0x07)};
    b.middle[3] = {1, fill(20, 0x08)};
    b.middle[4] = {2, fill(38, 0x09)};
    b.middle[5] = {1, fill(8, 0x0A)};
    // Section 11 holds 18 words, and the reader requires that count, as the mutation rows show.
    for (std::uint32_t i = 0; i < 18; ++i) b.section11[i] = i;
    b.terminal_id = tk::guid_from_seed(0xE0);
    return b;
}

tk::MetaHeaderLayout full_header() {
    tk::MetaHeaderLayout h;
    h.header_words = {8, 7, 6, 5, 4, 3, 2, 1};
    h.display_name = "PmBRepSegment";
    h.segment_id = tk::guid_from_seed(0x10);
    h.state_words = {0x11, 0x22, 0x33};
    h.timestamps = {"2026-01-02", "2026-03-04"};
    h.body_form = 2;
    return h;
}

// Appends the compressed body straight after the header; the reader finds the body at the header's
// end and reports that point as body_offset.
Bytes stream_with_body(ByteView body, tk::Codec codec = tk::Codec::zlib) {
    Bytes out = tk::meta_header(full_header());
    Bytes packed = tk::compress(body, codec);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

Limits limits() { return Limits::hard(); }

// Inflation starts at the full total allowance. Work is unlimited unless the caller passes a
// counter, which is then updated with what the parse left.
Result<MetaStream> parse(ByteView stream, const MetaParseOptions& options = {}, Limits l = limits(),
                         std::uint64_t* work_out = nullptr) {
    std::uint64_t inflation = l.max_total_inflated_bytes;
    std::uint64_t work = work_out ? *work_out : UINT64_MAX;
    auto r = parse_meta_stream(stream, l, inflation, work, options);
    if (work_out) *work_out = work;
    return r;
}

std::vector<std::uint32_t> tags(const std::vector<MetaSection>& sections) {
    std::vector<std::uint32_t> out;
    for (const auto& s : sections) out.push_back(s.tag);
    return out;
}

TEST(MetaStream, DecodesEveryFieldWithBothCodecs) {
    for (tk::Codec codec : {tk::Codec::zlib, tk::Codec::zstd}) {
        Bytes body = tk::meta_body(full_body());
        Bytes stream = stream_with_body(body, codec);
        std::uint64_t work = 1000;
        auto m = parse(stream, {}, limits(), &work);
        ASSERT_TRUE(m.ok()) << m.error_text();
        // Forward counts 3 + 2 + 1 + 3 and backward counts 3 + 4 + 1 + 2 + 1 + 18; section 5's word is not charged.
        EXPECT_EQ(work, 1000u - 38u);
        EXPECT_EQ(m->header_words, (std::array<std::uint16_t, 8>{8, 7, 6, 5, 4, 3, 2, 1}));
        EXPECT_EQ(m->display_name, "PmBRepSegment");
        EXPECT_EQ(m->segment_id, tk::guid_from_seed(0x10));
        EXPECT_EQ(m->state_words, (std::array<std::uint32_t, 3>{0x11, 0x22, 0x33}));
        EXPECT_EQ(m->timestamps[1], "2026-03-04");
        EXPECT_EQ(m->body_form, 2);
        EXPECT_EQ(m->body_offset, tk::meta_header(full_header()).size());
        EXPECT_EQ(m->codec, codec == tk::Codec::zlib ? "zlib" : "zstd");
        EXPECT_EQ(m->inflated_length, body.size());
        EXPECT_EQ(m->body_header_words, (std::array<std::uint16_t, 7>{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(m->record_words, (std::vector<std::uint32_t>{0x80000003u, 16, 0x80000000u}));
        // 18 is the 14-byte body header plus section 1's count word.
        EXPECT_EQ(m->record_words_offset, 18u);
        ASSERT_EQ(m->type_table.size(), 3u);
        EXPECT_EQ(m->type_table[2].guid, tk::guid_from_seed(0x52));
        EXPECT_EQ(m->type_table[2].word0, 2);
        EXPECT_EQ(m->type_table[2].dependency_count, 12u);
        EXPECT_EQ(m->type_table[2].word2, 0x22);
        EXPECT_EQ(m->type_table[2].word3, 0x33u);
        // Worked through: 18, then 12 bytes of record words, a span and a count, 20 bytes of
        // section 2, a span and a count, 28 bytes of section 3, a span and a count, giving 102.
        EXPECT_EQ(m->type_table_offset, 18u + 12 + 4 + 4 + 20 + 4 + 4 + 28 + 4 + 4);
        EXPECT_EQ(m->terminal_id, tk::guid_from_seed(0xE0));
        EXPECT_EQ(tags(m->kept_sections), (std::vector<std::uint32_t>{2, 10, 8, 7}));
        // With the default options no raw copies are made.
        EXPECT_TRUE(m->raw_sections.empty());
        // Every kept section must be a byte-exact slice of the inflated body at its recorded
        // offset.
        for (const MetaSection& s : m->kept_sections) {
            ASSERT_LE(s.offset + s.bytes.size(), body.size());
            EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.end(), body.begin() + s.offset)) << s.tag;
        }
        EXPECT_EQ(m->kept_sections[1].bytes, fill(8, 0x0A));
        EXPECT_EQ(m->kept_sections[1].count, 1u);
        EXPECT_EQ(m->kept_sections[3].bytes, fill(7, 0x07));
    }
}

TEST(MetaStream, RawSectionsAndMeta6AndDcEntries) {
    tk::MetaBodyLayout layout = full_body();
    layout.meta6_block = tk::meta6_block({{}, 3, {}, 2});
    ByteBuilder dc;
    // Two entries, each a u16, a kind byte and a payload: kind 3 carries 8 bytes and kind 1
    // carries 16 here.
    dc.u16(1).u8(3).raw(fill(8, 0)).u16(2).u8(1).raw(fill(16, 0));
    layout.middle[4] = {2, dc.take()};
    // With every flag set, sections are also copied raw and section 6 is read as a Meta6 block.
    MetaParseOptions all{256, true, true, true};
    auto m = parse(stream_with_body(tk::meta_body(layout)), all);
    ASSERT_TRUE(m.ok()) << m.error_text();
    // Forward sections in order, then the backward chain from 11 down to 5.
    EXPECT_EQ(tags(m->raw_sections), (std::vector<std::uint32_t>{1, 2, 3, 4, 11, 10, 9, 8, 7, 6, 5}));
    EXPECT_EQ(tags(m->kept_sections), (std::vector<std::uint32_t>{2, 10, 8, 7}));
    // Section 1's three record words give 12 bytes, and section 11's 18 words give 72.
    EXPECT_EQ(m->raw_sections[0].bytes.size(), 12u);
    EXPECT_EQ(m->raw_sections[4].bytes.size(), 72u);
    EXPECT_EQ(m->raw_sections[10].bytes, fill(5, 0x05));
    // Section 6's raw copy is the block after its first four bytes.
    EXPECT_EQ(m->raw_sections[9].bytes.size(), layout.meta6_block->size() - 4);
}

TEST(MetaStream, EmptySectionsJoinTheTypeFooter) {
    tk::MetaBodyLayout layout;
    Bytes body = tk::meta_body(layout);
    auto m = parse(stream_with_body(body));
    ASSERT_TRUE(m.ok()) << m.error_text();
    EXPECT_TRUE(m->record_words.empty());
    EXPECT_TRUE(m->type_table.empty());
    // 14 body-header bytes, 8 bytes for each empty forward and middle section, 76 for section 11
    // (a count word and its 18 words) and the 16-byte terminal id, 186 in all.
    EXPECT_EQ(m->inflated_length, 14u + 4 * 8 + 6 * 8 + 76 + 16);
}

TEST(MetaStream, ProbeReadsOnlyTheIdentity) {
    Bytes header = tk::meta_header(full_header());
    auto id = probe_meta_header(header);
    ASSERT_TRUE(id.ok()) << id.error_text();
    EXPECT_EQ(id->display_name, "PmBRepSegment");
    EXPECT_EQ(id->segment_id, tk::guid_from_seed(0x10));
    Bytes junk_body = header;
    junk_body.push_back(0x42);
    EXPECT_TRUE(probe_meta_header(junk_body).ok());
    // Up to the segment id and no further.
    const std::size_t id_end = 4 + 25 + 2 + 16 + 4 + 26 + 16;
    EXPECT_TRUE(probe_meta_header(ByteView(header).first(id_end)).ok());
    // The error names byte id_end - 16, the start of the id, because the reader checks for all 16
    // bytes before reading any.
    EXPECT_EQ(probe_meta_header(ByteView(header).first(id_end - 1)).error_text(),
              "truncated structure at byte " + std::to_string(id_end - 16));
    Bytes bad = header;
    // The mark starts at offset 4 and is 25 characters, so this changes its last character.
    bad[4 + 24] = '9';
    EXPECT_EQ(probe_meta_header(bad).error_text(), "unsupported RSe meta profile");
}

struct HeaderRow {
    const char* name;
    std::function<void(tk::MetaHeaderLayout&)> mutate;
    std::string error;
};

TEST(MetaStream, HeaderMutationsFailWithTheirTexts) {
    const HeaderRow rows[] = {
        {"last mark character", [](auto& h) { h.mark = "RSe Meta Stream Version 9"; }, "unsupported RSe meta profile"},
        {"short mark", [](auto& h) { h.mark = "RSe Meta Stream Version"; }, "unsupported RSe meta profile"},
        {"version 9", [](auto& h) { h.version = 9; }, "unsupported RSe meta profile"},
        {"invalid UTF-8 timestamp", [](auto& h) { h.timestamps[0] = "\xff"; }, "invalid UTF-8"},
    };
    Bytes body = tk::compress(tk::meta_body(full_body()), tk::Codec::zlib);
    for (const HeaderRow& row : rows) {
        tk::MetaHeaderLayout h = full_header();
        row.mutate(h);
        Bytes stream = tk::meta_header(h);
        stream.insert(stream.end(), body.begin(), body.end());
        EXPECT_EQ(parse(stream).error_text(), row.error) << row.name;
    }
    // The leading word reads as 65537, one over the 65536 allowed at offset 0, so the parse stops
    // before any other field.
    EXPECT_EQ(parse(hex("01000100")).error_text(), "count 65537 exceeds 65536 at 0");
    // A header with no body leaves an empty body, which is handled as zlib and reported as an
    // incomplete member.
    EXPECT_EQ(parse(tk::meta_header(full_header())).error_text(), "incomplete zlib member");
}

// Offsets of the forward span words in a body built from `layout`.
std::size_t forward_span_at(const tk::MetaBodyLayout& layout, int tag) {
    // Payload bytes per forward section: 4 per record word, 10 per section 2 element and 28 per
    // section 3 element or type entry.
    const std::size_t sizes[] = {4 * layout.record_words.size(), 10u * layout.section2_count,
                                 28u * layout.section3_count, 28 * layout.type_table.size()};
    std::size_t at = 14;
    // Each earlier section adds its count word, payload and span word; the asked-for section adds
    // its count and payload only. For tag 2 of full_body: 14 + (4 + 12 + 4) + (4 + 20) = 58.
    for (int t = 1; t <= tag; ++t) at += 4 + sizes[t - 1] + (t < tag ? 4 : 0);
    return at;
}

struct BodyRow {
    const char* name;
    std::function<Bytes()> body;
    MetaParseOptions options;
    Limits limits;
    std::string error;
};

TEST(MetaStream, BodyMutationsFailWithTheirTexts) {
    const tk::MetaBodyLayout base = full_body();
    const Bytes good = tk::meta_body(base);
    auto layout_with = [&](std::function<void(tk::MetaBodyLayout&)> f) {
        return [=] {
            tk::MetaBodyLayout s = base;
            f(s);
            return tk::meta_body(s);
        };
    };
    auto bytes_with = [&](std::function<void(Bytes&)> f) {
        return [=] {
            Bytes b = good;
            f(b);
            return b;
        };
    };
    // The span word after the type table, which is 186 in full_body.
    const std::size_t footer = forward_span_at(base, 4);
    // Section 11 always counts 18, so no stream passes a smaller max_records.
    Limits small = limits();
    small.max_records = 18;
    Limits tiny_cap = limits();
    // One byte below the body's inflated size, so only the per-stream cap can fail.
    tiny_cap.max_inflated_bytes = good.size() - 1;
    MetaParseOptions dc{256, true, false, false};
    MetaParseOptions meta6{256, false, false, true};
    auto as_is = [&] { return good; };
    // One entry over the default type table limit of 256.
    auto with_257_types = layout_with([](auto& s) { s.type_table.resize(257); });
    const BodyRow rows[] = {
        {"type table 257", with_257_types, {}, limits(), "RSe type table exceeds 256"},
        {"forward count above max_records", layout_with([](auto& s) { s.record_words.resize(19); }), {}, small,
         "count 19 exceeds 18 at 14"},
        {"section 11 above max_records", as_is, {}, [] { Limits l = Limits::hard(); l.max_records = 17; return l; }(),
         "meta section 11 count limit exceeded"},
        {"forward span one too large", bytes_with([&](Bytes& b) { b[forward_span_at(base, 2)] += 1; }), {}, limits(),
         "RSe forward section span mismatch"},
        {"type table span", bytes_with([&](Bytes& b) { b[footer] += 4; }), {}, limits(),
         "RSe forward section span mismatch"},
        {"section 11 count 17", bytes_with([&](Bytes& b) { store_u32le(&b[b.size() - 16 - 76], 17); }), {}, limits(),
         "meta backward section length mismatch"},
        {"section 8 count vs payload", layout_with([](auto& s) { s.middle[3].count = 2; }), {}, limits(),
         "meta backward section length mismatch"},
        {"fifteen bytes after the forward sections",
         [&] { Bytes b(good.begin(), good.begin() + footer + 4); b.resize(b.size() + 15); return b; }, {}, limits(),
         "truncated meta terminal id"},
        {"span before the start", bytes_with([&](Bytes& b) { store_u32le(&b[b.size() - 16 - 80], 0x7FFFFFFF); }), {},
         limits(), "meta backward span underflow"},
        {"span below 4", bytes_with([&](Bytes& b) { store_u32le(&b[b.size() - 16 - 80], 3); }), {}, limits(),
         "invalid meta backward span"},
        {"backward count limit", layout_with([](auto& s) { s.middle[5] = {19, Bytes(152)}; }), {}, small,
         "meta section 10 count limit exceeded"},
        {"section 6 count limit", layout_with([](auto& s) { s.middle[1].count = 19; }), {}, small,
         "meta section 6 count limit exceeded"},
        {"chain misses the footer", [&] {
             // Four extra bytes after the footer span push the backward chain away from where the
             // forward sections end, so the two no longer meet.
             Bytes b = good;
             b.insert(b.begin() + footer + 4, {4, 0, 0, 0});
             return b;
         }, {}, limits(), "meta section chain does not join type footer"},
        {"DC kind 4", layout_with([](auto& s) { s.middle[4] = {1, hex("0100 04 0000000000000000")}; }), dc, limits(),
         "unsupported DC meta section 9 tag"},
        {"DC spare byte", layout_with([](auto& s) { s.middle[4] = {1, hex("0100 03 0000000000000000 00")}; }), dc,
         limits(), "unconsumed structure suffix at 11 of 12"},
        {"DC entry short", layout_with([](auto& s) { s.middle[4] = {2, hex("0100 03 0000000000000000 0100")}; }), dc,
         limits(), "truncated structure at byte 13"},
        {"Meta6 block refused", layout_with([](auto& s) { s.meta6_block = tk::meta6_block({{}, 65537, {}, 0}); }),
         meta6, limits(), "Meta6 allocator budget"},
        {"per-stream cap", as_is, {}, tiny_cap, "decompression byte limit exceeded"},
    };
    for (const BodyRow& row : rows) {
        // Each row's body is compressed with zlib behind the full header, so the header never
        // causes the failure.
        auto m = parse(stream_with_body(row.body()), row.options, row.limits);
        ASSERT_FALSE(m.ok()) << row.name;
        EXPECT_EQ(m.error_text(), row.error) << row.name;
    }
}

TEST(MetaStream, TypeTableLimitIsInclusive) {
    // For each limit, exactly that many entries pass and one more fails with the limit in the
    // text.
    for (std::uint64_t limit : {std::uint64_t{256}, std::uint64_t{4096}}) {
        tk::MetaBodyLayout layout = full_body();
        layout.type_table.resize(limit);
        auto at_limit = parse(stream_with_body(tk::meta_body(layout)), {limit, false, false, false});
        ASSERT_TRUE(at_limit.ok()) << limit << ": " << at_limit.error_text();
        EXPECT_EQ(at_limit->type_table.size(), limit);
        layout.type_table.resize(limit + 1);
        EXPECT_EQ(parse(stream_with_body(tk::meta_body(layout)), {limit, false, false, false}).error_text(),
                  fmt::format("RSe type table exceeds {}", limit));
    }
}

TEST(MetaStream, OptionsThatWidenWhatPasses) {
    // A wider type table limit, a section 9 read as DC entries whose count
    // would not fit 19-byte elements, and a section 6 count above max_records
    // that belongs to its Meta6 block.
    tk::MetaBodyLayout layout = full_body();
    layout.type_table.resize(257);
    EXPECT_TRUE(parse(stream_with_body(tk::meta_body(layout)), {4096, false, false, false}).ok());
    layout = full_body();
    layout.middle[4] = {1, hex("0100 03 0000000000000000")};
    EXPECT_TRUE(parse(stream_with_body(tk::meta_body(layout)), {256, true, false, false}).ok());
    // A section 6 word of 19 under max_records 18: refused as a count, but
    // with Meta6 blocks it is the first page's kind.
    layout = full_body();
    layout.middle[1] = {19, Bytes(6)};
    Limits small = limits();
    small.max_records = 18;
    EXPECT_EQ(parse(stream_with_body(tk::meta_body(layout)), {}, small).error_text(),
              "meta section 6 count limit exceeded");
    EXPECT_EQ(parse(stream_with_body(tk::meta_body(layout)), {256, false, false, true}, small).error_text(),
              "unknown Meta6 bitmap discriminator");
}

TEST(MetaStream, WorkBudgetStopsTheParse) {
    Bytes stream = stream_with_body(tk::meta_body(full_body()));
    std::uint64_t work = 37;  // one short of the charge
    EXPECT_EQ(parse(stream, {}, limits(), &work).error_text(), "RSe aggregate work limit exceeded");
    // A failed charge spends the rest of the work budget instead of leaving it partly charged.
    EXPECT_EQ(work, 0u);
}

TEST(MetaStream, DefaultVariantUsesAFreshBudgetPerStream) {
    Bytes stream = stream_with_body(tk::meta_body(full_body()));
    Limits l = limits();
    // This variant inflates against a fresh budget of its own, so a total allowance of 1 does not
    // stop it.
    l.max_total_inflated_bytes = 1;  // not consulted by the default variant
    auto m = parse_meta_stream_default(stream, l);
    ASSERT_TRUE(m.ok()) << m.error_text();
    // The per-stream cap still applies: one byte below the inflated length fails.
    l.max_inflated_bytes = m->inflated_length - 1;
    EXPECT_EQ(parse_meta_stream_default(stream, l).error_text(), "decompression byte limit exceeded");
}

TEST(MetaStream, SharedInflationBudgetIsCharged) {
    Bytes stream = stream_with_body(tk::meta_body(full_body()));
    std::uint64_t inflation = 10000;
    std::uint64_t work = UINT64_MAX;
    auto m = parse_meta_stream(stream, limits(), inflation, work, {});
    ASSERT_TRUE(m.ok());
    // The shared budget falls by exactly the body's inflated length.
    EXPECT_EQ(inflation, 10000 - m->inflated_length);
}

}  // namespace
}  // namespace plenwick::rse
