/*
 * Tests write_output_container, which builds a compound file from a map of stream paths to bytes
 * and a class identifier text, by reopening the result with the strict compound-file reader. The
 * identifier text chooses which storages are created, and the parsed identifier is stamped on the
 * root and on /RSeStorage/V1. State bits and timestamps stay zero, so equal inputs give equal
 * bytes. Streams must read back exactly as given, while a bad identifier text or a stream whose
 * parent storage is not created is refused.
 */
#include "write/output_container.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "cfb/compound_file.hpp"
#include "inspect/document_inventory.hpp"
#include "support/cfb_builder.hpp"

namespace plenwick {
namespace {

using testkit::pattern_bytes;

// Sizes range from an empty stream to 9000 bytes, and each stream's parent is one of the storages
// created for a part.
OutputStreams part_streams() {
    OutputStreams s;
    s["/UFRxDoc"] = pattern_bytes(40, 1);
    s["/RSeStorage/RSeSegInfo"] = pattern_bytes(9000, 2);
    s["/\x05SummaryInformation"] = pattern_bytes(400, 3);
    s["/RSeStorage/V1/RSeDb"] = pattern_bytes(56, 4);
    s["/RSeStorage/RSeEmbeddings/DatabaseInterfaces"] = {};
    return s;
}

struct Seen {
    std::vector<std::string> storages;
    std::map<std::string, Bytes> streams;
    std::map<std::string, std::string> clsids;
};

// Fails the test on any entry with nonzero state bits or timestamps, and records the storages in
// walk order.
Seen read_back(const Bytes& file) {
    Seen seen;
    auto cf = cfb::CompoundFile::open(file, cfb::OpenMode::strict);
    EXPECT_TRUE(cf.ok()) << cf.error_text();
    if (!cf.ok()) return seen;
    Status s = cf->walk([&](const cfb::Entry& e) -> Status {
        EXPECT_EQ(e.state_bits, 0u) << e.path;
        EXPECT_EQ(e.creation_time, 0u) << e.path;
        EXPECT_EQ(e.modification_time, 0u) << e.path;
        seen.clsids[e.path] = format_guid(e.clsid);
        if (e.type == cfb::EntryType::storage) seen.storages.push_back(e.path);
        if (e.type == cfb::EntryType::stream) seen.streams[e.path] = *cf->read_stream(e, UINT64_MAX);
        return Ok{};
    });
    EXPECT_TRUE(s.ok());
    return seen;
}

constexpr const char* kZero = "00000000-0000-0000-0000-000000000000";

TEST(OutputContainer, PartAndAssemblyStorages) {
    struct Case {
        std::string clsid;
        std::vector<std::string> storages;  // in walk order
        std::string stored_clsid;
    } cases[] = {
        {std::string(inspect::kPartClsid),
         {"/RSeStorage", "/RSeStorage/V1", "/RSeStorage/RSeEmbeddings"},
         std::string(inspect::kPartClsid)},
        {std::string(inspect::kAssemblyClsid),
         {"/RSeStorage", "/RSeStorage/V1", "/RSeStorage/V1/RSeEmbeddings", "/RSeStorage/RefdFiles",
          "/RSeStorage/Templates", "/RSeStorage/RSeEmbeddings"},
         std::string(inspect::kAssemblyClsid)},
        // Upper case parses to the same identifier but is not the assembly's text.
        {"E60F81E1-49B3-11D0-93C3-7E0706000000",
         {"/RSeStorage", "/RSeStorage/V1", "/RSeStorage/RSeEmbeddings"},
         std::string(inspect::kAssemblyClsid)},
    };
    for (const Case& c : cases) {
        auto file = write_output_container(part_streams(), c.clsid);
        ASSERT_TRUE(file.ok()) << file.error_text();
        Seen seen = read_back(*file);
        EXPECT_EQ(seen.storages, c.storages) << c.clsid;
        EXPECT_EQ(seen.clsids["/"], c.stored_clsid);
        EXPECT_EQ(seen.clsids["/RSeStorage/V1"], c.stored_clsid);
        // Only the root and /RSeStorage/V1 carry the identifier, and every other entry must read
        // as the all-zero one.
        for (const auto& [path, clsid] : seen.clsids)
            if (path != "/" && path != "/RSeStorage/V1") {
                EXPECT_EQ(clsid, kZero) << path;
            }
        OutputStreams expected = part_streams();
        // Every stream comes back byte for byte, and no extra stream appears.
        EXPECT_TRUE(seen.streams == expected);
    }
}

TEST(OutputContainer, BytesDependOnlyOnStreamsAndIdentifier) {
    auto a = write_output_container(part_streams(), inspect::kPartClsid);
    auto b = write_output_container(part_streams(), inspect::kPartClsid);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(*a, *b);
    auto other = write_output_container(part_streams(), inspect::kAssemblyClsid);
    ASSERT_TRUE(other.ok());
    EXPECT_NE(*a, *other);
}

TEST(OutputContainer, EmptyMapGivesOnlyTheStorages) {
    // With no streams at all, the three part storages are still created.
    auto file = write_output_container({}, inspect::kPartClsid);
    ASSERT_TRUE(file.ok()) << file.error_text();
    Seen seen = read_back(*file);
    EXPECT_EQ(seen.storages.size(), 3u);
    EXPECT_TRUE(seen.streams.empty());
}

TEST(OutputContainer, Failures) {
    auto bad_guid = write_output_container(part_streams(), "not-a-guid");
    ASSERT_FALSE(bad_guid.ok());
    EXPECT_EQ(bad_guid.error_text(), "invalid GUID text: not-a-guid");
    OutputStreams orphan;
    orphan["/Elsewhere/Stream"] = {1};
    auto missing_parent = write_output_container(orphan, inspect::kPartClsid);
    ASSERT_FALSE(missing_parent.ok());
    EXPECT_EQ(missing_parent.error_text(), "parent storage does not exist: /Elsewhere/Stream");
}

}  // namespace
}  // namespace plenwick
