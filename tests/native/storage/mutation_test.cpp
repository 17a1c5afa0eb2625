// Hostile variants of valid streams: seeded random damage (byte flips,
// boundary values written over words, cuts and insertions) of a registry,
// Meta bodies, Meta6 blocks and bulk bodies. Every variant must either
// decode or fail with one of the readers' texts; under the sanitizer build
// this also shows that no read leaves its bounds.
#include <random>

#include <gtest/gtest.h>

#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/meta6.hpp"
#include "storage/rse/meta_stream.hpp"
#include "storage/rse/registry.hpp"
#include "support/rse_builder.hpp"
#include "support/rse_survey.hpp"
#include "support/testkit.hpp"

namespace plenwick::rse {
namespace {

namespace tk = testkit::rse;

// Number of damaged variants each survive call decodes; it also bounds the EXPECT_LT check, so at
// least one variant per call must fail.
constexpr int kVariants = 1500;

// Returns a copy of good with one to three random edits, each at a position drawn below the
// current size. An edit flips one bit, overwrites four bytes with a little-endian boundary word,
// cuts the stream at that position, or inserts one random byte before it. The loop stops early
// once a cut at position 0 has emptied the copy.
Bytes damage(const Bytes& good, std::mt19937& rng) {
    static const std::uint32_t kWords[] = {0, 1, 3, 4, 18, 72, 255, 256, 257, 65536, 65537, 0x7FFFFFFF,
                                           0x80000000u, 0xFFFFFFFFu};
    Bytes b = good;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < edits && !b.empty(); ++i) {
        std::size_t at = rng() % b.size();
        switch (rng() % 4) {
            case 0:
                b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 1:
                // When fewer than four bytes remain from the position, the edit is skipped but
                // still counts, so a variant may carry fewer changes than were drawn.
                if (at + 4 <= b.size()) store_u32le(&b[at], kWords[rng() % std::size(kWords)]);
                break;
            case 2:
                b.resize(at);
                break;
            default:
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
                break;
        }
    }
    return b;
}

template <class Decode>
void survive(const char* what, const Bytes& good, Decode decode) {
    // A fixed seed makes every run see the same variants, and each survive call restarts it, so
    // both passes of a looped test damage the stream identically.
    std::mt19937 rng(20260101);
    int decoded = 0;
    for (int i = 0; i < kVariants; ++i) {
        Bytes b = damage(good, rng);
        Status s = decode(b);
        if (s.ok()) {
            ++decoded;
            continue;
        }
        // ASSERT stops at the first failure whose text is not a reader text, and reports the
        // variant number so it can be replayed under the fixed seed.
        ASSERT_TRUE(tk::is_rse_reader_text(s.error_text())) << what << " variant " << i << ": " << s.error_text();
    }
    // Guards against a decoder that accepts everything, which would make every variant pass.
    EXPECT_LT(decoded, kVariants) << what;
}

// One Meta body with three record words, one section-2 entry, a two-GUID type table, middle
// sections 3 to 5 and a Meta6 block; the Meta6 test damages that block alone.
tk::MetaBodyLayout body_layout() {
    tk::MetaBodyLayout b;
    b.record_words = {0x80000003u, 16, 0x80000000u};
    b.section2_count = 1;
    b.type_table = {{tk::guid_from_seed(1)}, {tk::guid_from_seed(2)}};
    b.middle[3] = {1, Bytes(20, 8)};
    b.middle[4] = {1, testkit::hex("0100 03 0000000000000000")};
    b.middle[5] = {2, Bytes(16, 10)};
    b.meta6_block = tk::meta6_block({{{1, 0, 3, 1, testkit::hex("05"), 0}, {2, 256, 0, 0, {}, 1024}},
                                     4,
                                     {{tk::guid_from_seed(9), 1}},
                                     1});
    return b;
}

TEST(Mutation, RegistryVariants) {
    tk::RegistryEntryLayout e;
    e.items = {{}, {}};
    e.items[1].count = 3;
    tk::RegistryEntryLayout f;
    f.name = "AmDcSegment";
    Bytes good = tk::registry_stream({e, f}, 7, {tk::guid_from_seed(1)}, {tk::guid_from_seed(2)});
    survive("registry", good, [](ByteView b) -> Status {
        std::uint64_t work = 10000;
        auto r = parse_segment_registry(b, work, true);
        // Result errors are rewrapped as Status so survive can check the reader text.
        return r.ok() ? Status() : Status(Error(r.error_text()));
    });
}

TEST(Mutation, MetaBodyVariants) {
    Bytes header = tk::meta_header({});
    Bytes good = tk::meta_body(body_layout());
    // Two passes: default options, then the brace form that, in field order, sets a type-table
    // limit of 256 and turns on dc_section9, keep_raw_sections and meta6.
    for (MetaParseOptions options : {MetaParseOptions{}, MetaParseOptions{256, true, true, true}}) {
        survive("meta body", good, [&](ByteView body) -> Status {
            // The damage is applied to the plain body, which is then compressed and placed behind
            // an undamaged header, so the bytes that reach the body parser after inflation are the
            // damaged ones.
            Bytes stream = header;
            Bytes packed = tk::compress(body, tk::Codec::zlib);
            stream.insert(stream.end(), packed.begin(), packed.end());
            // Budgets: at most 1000 records, 1048576 bytes of inflation (1u << 20) and 100000 work
            // units.
            Limits limits = Limits::hard();
            limits.max_records = 1000;
            std::uint64_t inflation = 1u << 20;
            std::uint64_t work = 100000;
            auto m = parse_meta_stream(stream, limits, inflation, work, options);
            return m.ok() ? Status() : Status(Error(m.error_text()));
        });
    }
}

TEST(Mutation, Meta6Variants) {
    survive("meta6 block", *body_layout().meta6_block, [](ByteView block) {
        std::uint64_t work = 1000;
        return parse_meta6_block(block, 1000, work);
    });
}

TEST(Mutation, MetaHeaderVariants) {
    Bytes good = tk::meta_stream({}, body_layout(), tk::Codec::zlib);
    survive("meta stream", good, [](ByteView stream) -> Status {
        // Header damage is reported by probe_meta_header before the full parse runs.
        auto id = probe_meta_header(stream);
        if (!id.ok()) return Error(id.error_text());
        auto m = parse_meta_stream_default(stream, Limits::hard());
        return m.ok() ? Status() : Status(Error(m.error_text()));
    });
}

TEST(Mutation, BulkBodyVariants) {
    std::vector<tk::BulkRecordLayout> records(3);
    records[0] = {1, Bytes(9, 1), std::nullopt, {}};
    records[0].trailer.properties = {{"a", 3, Bytes(4)}, {"b", 14, testkit::hex("0000 02000000 abcd")}};
    records[0].trailer.references = {{"r", 1}};
    records[1] = {0, {}, 0u, {}};
    records[1].trailer.flag = 0;
    records[2] = {257, Bytes(3, 2), std::nullopt, {}};
    records[2].trailer.property_count = 0x80000000u;
    MetaStream meta;
    meta.record_words = tk::record_words_for(records);
    // An extra record word 5 is inserted at position 1, among the words computed from the records.
    meta.record_words.insert(meta.record_words.begin() + 1, 5);
    meta.type_table.resize(2);
    // The bulk body is built per major, so majors 18 and 31 each get their own 1500 variants.
    for (std::uint8_t major : {std::uint8_t{18}, std::uint8_t{31}}) {
        survive("bulk body", tk::bulk_body(records, major), [&](ByteView body) -> Status {
            std::uint64_t work = 100000;
            auto bulk = parse_bulk_records(body, meta, major, work, true);
            return bulk.ok() ? Status() : Status(Error(bulk.error_text()));
        });
    }
}

}  // namespace
}  // namespace plenwick::rse
