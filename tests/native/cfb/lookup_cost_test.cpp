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

// The index is built once per open: its slots probed per entry, building it
// and looking paths up, must stay a small constant whether a storage holds
// eight entries or thousands, and whether they sit at the top or deep down.
TEST(PathLookup, ProbesPerEntryAndPerLevelDoNotGrowWithTheSiblings) {
    const Shape shapes[] = {{"few siblings", 8, 1},
                            {"many siblings", 8192, 1},
                            {"many siblings, deep", 4096, 24},
                            {"one name in many storages", 2048, 0}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        testkit::CfbLayout layout;
        // The last shape puts one stream, always named "s", in each of many
        // storages: only the parent tells the keys apart.
        const auto dir_of = [&](std::size_t i) {
            return shape.depth == 0 ? fmt::format("/D{}", i) : storage_path(shape.depth);
        };
        const auto path_of = [&](std::size_t i) {
            return shape.depth == 0 ? dir_of(i) + "/s" : fmt::format("{}/s{}", dir_of(i), i);
        };
        for (std::size_t i = 0; i < shape.siblings; ++i)
            layout.streams.emplace_back(path_of(i), Bytes{static_cast<std::uint8_t>(i)});
        const Bytes data = testkit::pack_cfb(layout);
        auto file = CompoundFile::open(data);
        ASSERT_TRUE(file.ok()) << file.error_text();
        const std::size_t levels = std::max<std::size_t>(shape.depth, 1);
        const std::size_t entries = shape.siblings + (shape.depth == 0 ? shape.siblings : shape.depth);
        EXPECT_LE(file->index_probes(), 3 * entries);

        const std::uint64_t bound = 4 * (levels + 1);
        for (std::size_t i = 0; i < shape.siblings; i += 1 + shape.siblings / 64) {
            const std::uint64_t before = file->index_probes();
            auto bytes = file->read_stream(path_of(i), 16);
            ASSERT_TRUE(bytes.ok()) << bytes.error_text();
            EXPECT_EQ(*bytes, Bytes{static_cast<std::uint8_t>(i)});
            EXPECT_LE(file->index_probes() - before, bound) << i;
        }
        const std::uint64_t before = file->index_probes();
        EXPECT_EQ(file->entry(dir_of(0) + "/zz").error_text(), "no such entry");
        EXPECT_EQ(file->entry(dir_of(1) + "/s1/x").error_text(), "no such entry");
        EXPECT_LE(file->index_probes() - before, 2 * bound);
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
