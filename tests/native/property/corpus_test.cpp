// Every property-set stream and thumbnail of the real documents, read through
// the compound-file reader (skipped when the documents are absent).
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

#include "support/corpus.hpp"
#include "support/property_probe.hpp"

namespace plenwick::testkit {
namespace {

namespace fs = std::filesystem;

// Lists each manifest entry as a path under the corpus root's files directory; an empty list makes
// the test below skip.
std::vector<fs::path> corpus_documents() {
    const fs::path root = PLENWICK_CORPUS_DIR;
    std::vector<fs::path> out;
    for (const CorpusDocument& doc : corpus_manifest(root)) out.push_back(root / "files" / doc.relative);
    return out;
}

// Thumbnails the rules refuse (a Windows metafile where a PNG belongs).
const std::set<std::pair<std::string, std::string>> kKnownThumbnailRefusals = {
    {"RingTerminal_Tyco_35149.ipt", "thumbnail payload is not PNG"},
};

TEST(PropertyCorpus, EveryStreamAndThumbnailDecodes) {
    const auto documents = corpus_documents();
    if (documents.empty()) GTEST_SKIP() << "corpus absent at " << PLENWICK_CORPUS_DIR;
    std::size_t sets = 0, thumbnails = 0;
    for (const fs::path& doc : documents) {
        const Bytes data = read_whole_file(doc);
        auto probe = probe_document(data);
        // A document that can't be probed at all stops the test.
        ASSERT_TRUE(probe.ok()) << doc << ": " << probe.error_text();
        for (const auto& set : probe->sets()) {
            EXPECT_EQ(set.status, property::SetStatus::decoded) << doc << " " << set.stream;
        }
        // A thumbnail failure passes only when its file name and exact message together appear in
        // the known refusals.
        for (const auto& failure : probe->thumbnail_failures()) {
            EXPECT_TRUE(kKnownThumbnailRefusals.count({doc.filename().string(), failure.message}))
                << doc << ": " << failure.message;
        }
        // Unlike thumbnails, any stream failure or diagnostic fails the document.
        for (const auto& failure : probe->stream_failures()) ADD_FAILURE() << doc << " " << failure.stream << ": " << failure.message;
        for (const auto& d : probe->diagnostics()) ADD_FAILURE() << doc << ": " << d.code << " " << d.message;
        sets += probe->sets().size();
        thumbnails += probe->thumbnails().size();
    }
    // Floors on the totals, so a probe that quietly found few sets or thumbnails across the corpus
    // still fails.
    EXPECT_GT(sets, 3000u);
    EXPECT_GT(thumbnails, 400u);
}

}  // namespace
}  // namespace plenwick::testkit
