// The part geometry inventory of every real part under the corpus folder.
// None carries segment major 31, so none may come out "framed": each ends
// with admission's warning, the framing's error, or segments left
// "unavailable" with their reasons. Outcomes are pinned per document in
// corpus_outcomes.tsv beside this file; set PLENWICK_WRITE_CORPUS_OUTCOMES=1
// to rewrite it after a deliberate change.
#include <filesystem>
#include <iostream>
#include <map>

#include <gtest/gtest.h>

#include "part/geometry_inventory.hpp"
#include "support/corpus.hpp"
#include "support/corpus_pins.hpp"

namespace plenwick::part {
namespace {

namespace fs = std::filesystem;

// The status, the inventory's warning, and the segments' reasons with their counts.
std::string outcome_of(const PartGeometryInventory& inv) {
    std::string out(word(inv.status));
    for (const auto& d : inv.diagnostics) out += " | " + d.code + ": " + d.message;
    if (inv.segments.empty()) return out;
    std::size_t framed = 0;
    std::map<std::string, int> reasons;
    for (const auto& s : inv.segments) {
        if (s.status == SegmentStatus::framed) ++framed;
        for (const auto& d : s.diagnostics) ++reasons[d.message];
    }
    out += " | segments " + std::to_string(framed) + "/" + std::to_string(inv.segments.size()) + " framed";
    for (const auto& [reason, n] : reasons) out += " | " + std::to_string(n) + "x " + reason;
    return out;
}

TEST(PartCorpus, NoRealPartFramesAndEveryOneEndsWithAStatedOutcome) {
    const fs::path corpus = PLENWICK_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const fs::path table = fs::path(__FILE__).parent_path() / "corpus_outcomes.tsv";

    std::map<std::string, std::string> actual;  // "sha256\tpath" -> outcome
    std::map<std::string, int> outcomes;
    for (const testkit::CorpusDocument& doc : testkit::corpus_manifest(corpus)) {
        if (doc.kind != "ipt") continue;
        const Bytes data = testkit::read_whole_file(corpus / "files" / doc.relative);
        auto inv = inventory_part_geometry(data, doc.relative, Limits::hard());
        std::string outcome;
        if (!inv.ok()) {
            outcome = "error: " + inv.error_text();
        } else {
            EXPECT_NE(inv->status, InventoryStatus::framed) << doc.relative;
            EXPECT_LE(inv->diagnostics.size(), 1u) << doc.relative;
            EXPECT_EQ(inv->profile.has_value(), !inv->segments.empty()) << doc.relative;
            outcome = outcome_of(*inv);
        }
        ++outcomes[outcome];
        actual[doc.sha256 + "\t" + doc.relative] = outcome;
    }
    for (const auto& [o, n] : outcomes) std::cout << n << "\t" << o << "\n";

    testkit::expect_pinned_outcomes(table, actual);
    EXPECT_GE(actual.size(), 300u);
}

}  // namespace
}  // namespace plenwick::part
