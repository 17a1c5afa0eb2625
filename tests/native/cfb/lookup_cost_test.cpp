// Path look-ups must not scan a storage's siblings: a file with tens of
// thousands of streams in one storage is valid input, and a scan per look-up
// makes opening every stream quadratic.
#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cfb/compound_file.hpp"
#include "support/cfb_builder.hpp"

namespace plenwick::cfb {
namespace {

struct Shape {
    const char* name;
    std::size_t siblings;  // streams in one storage
    std::size_t depth;     // storages above them
};

std::string storage_path(std::size_t depth) {
    std::string path;
    for (std::size_t i = 0; i < depth; ++i) path += fmt::format("/L{}", i);
    return path;
}

TEST(PathLookup, ComparisonsPerLevelDoNotGrowWithTheSiblings) {
    const Shape shapes[] = {{"few siblings", 8, 1}, {"many siblings", 8192, 1}, {"many siblings, deep", 4096, 24}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        testkit::CfbLayout layout;
        const std::string dir = storage_path(shape.depth);
        for (std::size_t i = 0; i < shape.siblings; ++i)
            layout.streams.emplace_back(fmt::format("{}/s{}", dir, i), Bytes{static_cast<std::uint8_t>(i)});
        const Bytes data = testkit::pack_cfb(layout);
        auto file = CompoundFile::open(data);
        ASSERT_TRUE(file.ok()) << file.error_text();

        // A few hash collisions per level at most, whatever the storage holds.
        const std::uint64_t bound = 4 * (shape.depth + 1);
        for (std::size_t i = 0; i < shape.siblings; i += 1 + shape.siblings / 64) {
            const std::uint64_t before = file->name_comparisons();
            auto bytes = file->read_stream(fmt::format("{}/s{}", dir, i), 16);
            ASSERT_TRUE(bytes.ok()) << bytes.error_text();
            EXPECT_EQ(*bytes, Bytes{static_cast<std::uint8_t>(i)});
            EXPECT_LE(file->name_comparisons() - before, bound) << i;
        }
        const std::uint64_t before = file->name_comparisons();
        EXPECT_EQ(file->entry(dir + "/s").error_text(), "no such entry");
        EXPECT_EQ(file->entry(dir + "/zz").error_text(), "no such entry");
        EXPECT_LE(file->name_comparisons() - before, 2 * bound);
    }
}

// The walk hands out one entry whose path it extends and cuts back, so a
// deep tree costs the names it holds; the paths must still come out whole.
TEST(PathLookup, DeepTreeWalksWithWholePaths) {
    testkit::CfbLayout layout;
    const std::size_t depth = 200;
    std::string dir;
    for (std::size_t i = 0; i < depth; ++i) {
        dir += "/D";
        layout.streams.emplace_back(dir + fmt::format("-s{}", i), Bytes{1});
    }
    const Bytes data = testkit::pack_cfb(layout);
    auto file = CompoundFile::open(data);
    ASSERT_TRUE(file.ok()) << file.error_text();
    std::vector<std::string> streams;
    ASSERT_TRUE(file->walk([&](const Entry& e) -> Status {
                        if (e.type == EntryType::stream) streams.push_back(e.path);
                        return Ok{};
                    }).ok());
    ASSERT_EQ(streams.size(), depth);
    std::sort(streams.begin(), streams.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    std::string expected;
    for (std::size_t i = 0; i < depth; ++i) {
        EXPECT_EQ(streams[i], expected + fmt::format("/D-s{}", i));
        expected += "/D";
        EXPECT_TRUE(file->read_stream(streams[i], 4).ok()) << streams[i];
    }
}

}  // namespace
}  // namespace plenwick::cfb
