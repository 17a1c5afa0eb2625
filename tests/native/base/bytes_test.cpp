#include "base/bytes.hpp"

#include <gtest/gtest.h>

namespace plenwick {
namespace {

// Every length class of the counter: the tail alone, whole blocks, a block
// run long enough that a one-byte tally would wrap, and a short tail after it.
TEST(CountByte, CountsExactlyAcrossBlocksAndTails) {
    const struct {
        const char* name;
        std::size_t length;
        std::size_t every;  // the value stands at every `every`-th byte
        std::size_t expected;
    } cases[] = {
        {"empty", 0, 1, 0},
        {"tail only", 63, 1, 63},
        {"one block", 64, 1, 64},
        {"one block and a tail", 100, 1, 100},
        {"more rounds than a tally holds", 64 * 300 + 5, 1, 64 * 300 + 5},
        {"sparse", 10007, 7, 1430},
        {"none", 5000, 0, 0},
    };
    constexpr std::uint8_t kValue = 0x11;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The other bytes are the value's near misses: another bit, the sign bit.
        Bytes data(c.length);
        for (std::size_t i = 0; i < c.length; ++i) {
            const bool hit = c.every != 0 && i % c.every == 0;
            data[i] = hit ? kValue : (i % 2 ? kValue ^ 0x01 : kValue | 0x80);
        }
        EXPECT_EQ(count_byte(data, kValue), c.expected);
    }
    // A view into a larger buffer counts only its own bytes.
    const Bytes wide(300, kValue);
    EXPECT_EQ(count_byte(ByteView(wide).subspan(3, 200), kValue), 200u);
    EXPECT_EQ(count_byte(wide, 0x00), 0u);
}

}  // namespace
}  // namespace plenwick
