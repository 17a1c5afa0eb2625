/*
 * Exercises decompress_stream, which recognises a zlib or zstd body, returns the inflated bytes
 * with the codec's name, and subtracts what it produced from a budget passed by reference. Calls
 * for one document share that variable, so each call draws on what earlier calls left. Each call
 * is held to the smaller of its own cap and the remaining budget, and a failed call still spends
 * budget: a failed zstd frame spends all of it. The malformed-body table pins the exact texts a
 * caller sees, and the last test pins charge_work's exact arithmetic.
 */
#include "storage/inflate.hpp"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include "storage/work_budget.hpp"
#include "support/rse_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick {
namespace {

using testkit::hex;
using testkit::rse::Codec;
using testkit::rse::compress;

// Deterministic, varied input that still compresses: byte i is ((i * 7919) >> 5) truncated to
// eight bits, so byte 1 is 247 and byte 2 is 494 mod 256 = 238.
Bytes sample(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7919u) >> 5);
    return b;
}

// Takes the body by value so each row gets its own copy with the suffix appended.
Bytes with_suffix(Bytes b, ByteView suffix) {
    b.insert(b.end(), suffix.begin(), suffix.end());
    return b;
}

// Sizes 0 and 1 cover the edge cases, and the larger sizes force several output steps. The budget
// must fall by exactly n; for n = 100000 it goes from 1048576 to 948576.
TEST(Inflate, RoundTripsBothCodecsAndNamesThem) {
    for (Codec codec : {Codec::zlib, Codec::zstd}) {
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{16384}, std::size_t{100000}}) {
            Bytes raw = sample(n);
            std::uint64_t budget = 1u << 20;
            auto out = decompress_stream(compress(raw, codec), 1u << 20, budget);
            ASSERT_TRUE(out.ok()) << out.error_text();
            EXPECT_EQ(out->bytes, raw);
            EXPECT_EQ(out->codec, codec == Codec::zlib ? "zlib" : "zstd");
            EXPECT_EQ(budget, (1u << 20) - n);
        }
    }
}

// The rows put the limit on each side in turn. Exactly n bytes must fit whether the cap or the
// budget is the tighter bound, and n - 1 on either side must fail.
TEST(Inflate, LimitIsTheSmallerOfCapAndBudgetAndExactFits) {
    const std::size_t n = 40000;
    for (Codec codec : {Codec::zlib, Codec::zstd}) {
        Bytes body = compress(sample(n), codec);
        struct Row {
            std::uint64_t cap, budget;
            bool ok;
        };
        for (Row row : {Row{n, n, true}, Row{n, 10 * n, true}, Row{10 * n, n, true}, Row{n - 1, 10 * n, false},
                        Row{10 * n, n - 1, false}}) {
            std::uint64_t budget = row.budget;
            auto out = decompress_stream(body, row.cap, budget);
            EXPECT_EQ(out.ok(), row.ok) << row.cap << " " << row.budget;
            if (!row.ok) {
                EXPECT_EQ(out.error_text(), "decompression byte limit exceeded");
                // What was produced is spent, failure or not: at least the
                // limit, at most one step past it.
                EXPECT_LT(budget, row.budget);
                // For cap 39999 and budget 400000, the spend must lie between 39999 and 39999 +
                // kInflateStepBytes, because output is produced in steps and the overrun is
                // detected only after a step.
                EXPECT_GE(row.budget - budget, std::min(row.cap, row.budget));
                EXPECT_LE(row.budget - budget, std::min(row.cap, row.budget) + kInflateStepBytes);
            } else {
                EXPECT_EQ(budget, row.budget - n);
                // The allocation stays within the limit that bounds the output.
                EXPECT_LE(out->bytes.capacity(), std::min(row.cap, row.budget) + 1);
            }
        }
    }
}

TEST(Inflate, MalformedBodiesFailWithTheirTexts) {
    Bytes zl = compress(sample(5000), Codec::zlib);
    Bytes zs = compress(sample(5000), Codec::zstd);
    Bytes zl_corrupt = zl;
    // Two flipped bytes in the middle of the deflate data make the inflater itself report an
    // error.
    zl_corrupt[zl.size() / 2] ^= 0xFF;
    zl_corrupt[zl.size() / 2 + 1] ^= 0x55;
    Bytes zl_badsum = zl;
    // The last byte of a zlib member belongs to its Adler-32 trailer, so only the checksum check
    // can catch this change.
    zl_badsum.back() ^= 1;
    // A zlib header that asks for a preset dictionary (FDICT) with its id.
    Bytes needs_dict = hex("78bb 00000001 0300");
    Bytes skippable = hex("50 2a 4d 18 00000000");
    struct Row {
        const char* name;
        Bytes body;
        std::string error;
    };
    // The empty and three-byte rows show that anything without the full zstd magic is handled as
    // zlib, so even an empty body gets a zlib error text. A zstd body must be exactly one frame: a
    // stray byte, a second frame or a skippable frame after it all count as trailing data.
    const Row rows[] = {
        {"empty", {}, "incomplete zlib member"},
        {"zlib cut short", Bytes(zl.begin(), zl.end() - 3), "incomplete zlib member"},
        {"zlib trailing byte", with_suffix(zl, hex("00")), "trailing data after zlib member"},
        {"zlib corrupt", zl_corrupt, "deflate decompression error"},
        {"zlib checksum", zl_badsum, "deflate decompression error"},
        {"zlib dictionary", needs_dict, "deflate decompression error: requires a dictionary"},
        {"three magic bytes are zlib", hex("28b52f"), "deflate decompression error"},
        {"zstd trailing byte", with_suffix(zs, hex("00")), "trailing data after zstd frame"},
        {"zstd second frame", with_suffix(zs, zs), "trailing data after zstd frame"},
        {"zstd skippable frame after", with_suffix(zs, skippable), "trailing data after zstd frame"},
        // The frame size query's raw return value, a number close to 2^64.
        {"zstd cut short", Bytes(zs.begin(), zs.end() - 1),
         "zstd frame: " + std::to_string(static_cast<std::uint64_t>(
                              ZSTD_findFrameCompressedSize(zs.data(), zs.size() - 1)))},
        // Window log 27 (descriptor 0x88) is above the decoder's limit of 26.
        {"zstd window too large", hex("28b52ffd 00 88 010000"),
         ZSTD_getErrorString(ZSTD_error_frameParameter_windowTooLarge)},
    };
    for (const Row& row : rows) {
        std::uint64_t budget = 1u << 20;
        // Each row gets a fresh 1 MiB budget and cap, so only malformation can cause the failure.
        auto out = decompress_stream(row.body, 1u << 20, budget);
        ASSERT_FALSE(out.ok()) << row.name;
        EXPECT_EQ(out.error_text(), row.error) << row.name;
    }
}

// A frame whose sizes are right but whose one compressed block is garbage.
const Bytes kCorruptZstd = hex("28b52ffd 00 00 0d0000 ff");

TEST(Inflate, FailedZstdFrameSpendsTheDocumentBudget) {
    std::uint64_t budget = 1u << 20;
    auto bad = decompress_stream(kCorruptZstd, 1u << 20, budget);
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error_text().empty());
    // The whole budget is gone, not just the bytes produced before the block failed.
    EXPECT_EQ(budget, 0u);
    // Every later body of the same document that produces a byte now fails.
    auto next = decompress_stream(compress(sample(10), Codec::zlib), 1u << 20, budget);
    EXPECT_EQ(next.error_text(), "decompression byte limit exceeded");
    // A failed zlib body only spends what it produced.
    budget = 100000;
    Bytes zl = compress(sample(5000), Codec::zlib);
    zl.back() ^= 1;  // the checksum fails after every byte was produced
    auto bad_sum = decompress_stream(zl, 1u << 20, budget);
    EXPECT_EQ(bad_sum.error_text(), "deflate decompression error");
    // 100000 - 5000 = 95000: all 5000 bytes were produced before the trailer check failed, and
    // only those are charged.
    EXPECT_EQ(budget, 95000u);
}

// This is the frame shape refused above as "window too large", but with descriptor 0x80, one
// window log lower. Its only block is empty, so a cap and budget of 10 are enough.
TEST(Inflate, WindowLogAtTheLimitIsAccepted) {
    std::uint64_t budget = 10;
    auto out = decompress_stream(hex("28b52ffd 00 80 010000"), 10, budget);
    ASSERT_TRUE(out.ok()) << out.error_text();
    EXPECT_TRUE(out->bytes.empty());
    EXPECT_EQ(out->codec, "zstd");
}

TEST(Inflate, TwoBodiesShareTheDocumentBudget) {
    const std::uint64_t total = 100000;
    Bytes body = compress(sample(60000), Codec::zstd);
    std::uint64_t budget = total;
    // The first body spends 60000 of the shared 100000 and leaves 40000.
    ASSERT_TRUE(decompress_stream(body, total, budget).ok());
    EXPECT_EQ(budget, 40000u);
    // The second body needs 60000 but is limited to the 40000 left, so it fails, and the budget
    // ends at 0.
    EXPECT_EQ(decompress_stream(body, total, budget).error_text(), "decompression byte limit exceeded");
    EXPECT_EQ(budget, 0u);
}

// charge_work succeeds when the charge is at most the remaining budget and subtracts it exactly,
// so a charge of 0 on an empty budget passes. An overcharge fails and zeroes the budget, as the
// 11-on-10 case shows. The UINT64_MAX case checks that an equal charge at the top of the range
// passes.
TEST(WorkBudget, ChargesExactlyAndSpendsOnFailure) {
    std::uint64_t budget = 5;
    EXPECT_TRUE(charge_work(budget, 5).ok());
    EXPECT_EQ(budget, 0u);
    EXPECT_TRUE(charge_work(budget, 0).ok());
    EXPECT_EQ(charge_work(budget, 1).error_text(), "RSe aggregate work limit exceeded");
    EXPECT_EQ(budget, 0u);
    budget = 10;
    EXPECT_EQ(charge_work(budget, 11).error_text(), "RSe aggregate work limit exceeded");
    EXPECT_EQ(budget, 0u);
    budget = UINT64_MAX;
    EXPECT_TRUE(charge_work(budget, UINT64_MAX).ok());
    EXPECT_EQ(budget, 0u);
}

}  // namespace
}  // namespace plenwick
