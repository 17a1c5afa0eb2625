/*
 * Tests an index that stores only positions. The caller supplies each key's hash and an equality
 * callback that compares the key at a stored position. Keys wraps a string list with such an
 * index, sized by reset before any insert. The tests check lookups of present, missing, duplicate
 * and colliding keys, and check that the probe count per key stays bounded.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/hash_slots.hpp"

namespace plenwick {
namespace {

struct Keys {
    std::vector<std::string> texts;
    HashSlots index;

    explicit Keys(std::vector<std::string> t) : texts(std::move(t)) {
        // reset is given the key count before any insert.
        index.reset(texts.size());
        for (std::uint32_t i = 0; i < texts.size(); ++i)
            index.insert(text_hash(texts[i]), i, [&](std::uint32_t at) { return texts[at] == texts[i]; });
    }
    std::uint32_t find(const std::string& key) const {
        return index.find(text_hash(key), [&](std::uint32_t at) { return texts[at] == key; });
    }
};

TEST(HashSlots, FindsEachKeyAndTheFirstOfEqualKeys) {
    Keys keys({"/RSeStorage/M1", "/RSeStorage/B1", "/RSeStorage/M1", ""});
    EXPECT_EQ(keys.find("/RSeStorage/M1"), 0u);  // the first added wins
    EXPECT_EQ(keys.find("/RSeStorage/B1"), 1u);
    EXPECT_EQ(keys.find(""), 3u);
    EXPECT_EQ(keys.find("/RSeStorage/M2"), HashSlots::kNone);
    // An index that was never reset finds nothing, even with a callback that accepts every slot.
    EXPECT_EQ(HashSlots{}.find(0, [](std::uint32_t) { return true; }), HashSlots::kNone);
}

// Keys that all share one hash still resolve by the caller's test.
TEST(HashSlots, EqualHashesAreToldApartByTheKeys) {
    std::vector<std::string> texts = {"a", "b", "c"};
    HashSlots index;
    index.reset(texts.size());
    for (std::uint32_t i = 0; i < texts.size(); ++i)
        index.insert(7, i, [&](std::uint32_t at) { return texts[at] == texts[i]; });
    for (std::uint32_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(index.find(7, [&](std::uint32_t at) { return texts[at] == texts[i]; }), i);
}

// Building and looking up examine a bounded number of slots per key, from
// eight keys to tens of thousands.
TEST(HashSlots, ProbesPerKeyStayFlatAsKeysGrow) {
    for (std::size_t n : {8u, 1024u, 65536u}) {
        SCOPED_TRACE(n);
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < n; ++i) texts.push_back(fmt::format("/RSeStorage/M{:06d}", i));
        Keys keys(std::move(texts));
        // probes() is cumulative. Building must stay within 3 probes per key, and the lookups are
        // measured as the increase over the count after building.
        EXPECT_LE(keys.index.probes(), 3 * n);
        const std::uint64_t built = keys.index.probes();
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(keys.find(keys.texts[i]), i);
        EXPECT_LE(keys.index.probes() - built, 3 * n);
    }
}

}  // namespace
}  // namespace plenwick
