// The segment database of every real document under the corpus folder:
// each one either decodes (registry, every Meta stream bound to its
// registry entry and read with its reader's options, every bulk stream) or
// stops with one of the readers' own error texts. The outcome of each
// document is pinned in corpus_outcomes.tsv beside this file; set
// PLENWICK_WRITE_CORPUS_OUTCOMES=1 to rewrite it after a deliberate change.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "cfb/compound_file.hpp"
#include "storage/stream_read.hpp"
#include "support/corpus.hpp"
#include "support/corpus_pins.hpp"
#include "support/rse_survey.hpp"

namespace plenwick::testkit::rse {
namespace {

using testkit::CorpusDocument;

namespace fs = std::filesystem;

std::string strip_stream(const std::string& summary) {
    std::size_t colon = summary.find(": ");
    return colon == std::string::npos ? summary : summary.substr(colon + 2);
}

TEST(Corpus, EverySegmentDatabaseDecodesOrStopsWithAReaderText) {
    const fs::path corpus = PLENWICK_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const fs::path table = fs::path(__FILE__).parent_path() / "corpus_outcomes.tsv";
    const Limits limits = Limits::hard();

    std::map<std::string, std::string> actual;  // "sha256\tkind\tpath" -> outcome
    std::map<std::string, int> outcomes, majors, marks, codecs;
    int token_mismatches = 0;
    for (const CorpusDocument& doc : corpus_manifest(corpus)) {
        const Bytes data = read_whole_file(corpus / "files" / doc.relative);
        std::string outcome;
        auto file = cfb::CompoundFile::open(data);
        if (!file.ok()) {
            outcome = "cfb: " + file.error_text();
        } else {
            std::vector<std::string> paths;
            Status walked = file->walk([&](const cfb::Entry& e) -> Status {
                if (e.type == cfb::EntryType::stream) paths.push_back(e.path);
                return Ok{};
            });
            EXPECT_TRUE(walked.ok()) << doc.relative;
            auto db = survey_segment_database(
                paths, [&](std::string_view p) { return read_stream_limited(*file, p, limits.max_stream_bytes); },
                limits);
            outcome = !db.has_registry ? "no registry" : db.summary();
            for (const auto& s : db.segments) {
                if (s.major) ++majors[std::to_string(*s.major)];
                ++marks[s.meta_mark];
                if (!s.meta_codec.empty()) ++codecs[s.meta_codec + "/" + s.bulk_codec];
                if (!s.meta_mark.empty() && s.meta_mark == "RSe Meta Stream Version 8" && !s.token_matches_id) {
                    ++token_mismatches;
                }
            }
        }
        if (outcome != "decoded") {
            EXPECT_TRUE(is_rse_reader_text(strip_stream(outcome))) << doc.relative << ": " << outcome;
        }
        ++outcomes[outcome];
        actual[doc.sha256 + "\t" + doc.kind + "\t" + doc.relative] = outcome;
    }
    // Every Meta stream sits under the storage name of its segment id.
    EXPECT_EQ(token_mismatches, 0);
    for (const auto& [o, n] : outcomes) std::cout << n << "\t" << o << "\n";
    for (const auto& [m, n] : majors) std::cout << "major " << m << "\t" << n << "\n";
    for (const auto& [m, n] : marks) std::cout << "mark '" << m << "'\t" << n << "\n";
    for (const auto& [c, n] : codecs) std::cout << "codecs " << c << "\t" << n << "\n";

    expect_pinned_outcomes(table, actual);
    EXPECT_GE(actual.size(), 400u);
}

}  // namespace
}  // namespace plenwick::testkit::rse
