// inspect_assembly over every real document under the corpus folder. No
// real document carries the one /UFRxDoc profile the decoder reads (their
// streams have other schemas and section words), so each part and assembly
// inspects as "unavailable" with the profile refusal, and every other kind
// gets the kind gate's warning. Each document's outcome is pinned in
// corpus_outcomes.tsv beside this file; PLENWICK_WRITE_CORPUS_OUTCOMES=1
// rewrites it after a deliberate change.
#include <filesystem>
#include <iostream>
#include <map>

#include <gtest/gtest.h>

#include "assembly/assembly_inspection.hpp"
#include "assembly/ufrx_decoder.hpp"
#include "support/corpus.hpp"
#include "support/corpus_pins.hpp"

namespace plenwick::assembly {
namespace {

namespace fs = std::filesystem;

using testkit::CorpusDocument;

// The schema and section words the decoder read before it stopped.
std::string profile_of(const UfrxDocument& ufrx) {
    if (!ufrx.schema) return "";
    std::string out = " schema=" + std::to_string(*ufrx.schema) + " sections=";
    for (std::size_t i = 0; i < ufrx.sections.size(); ++i) out += (i ? "," : "") + std::to_string(ufrx.sections[i]);
    return out;
}

// "status kind ufrx=status schema=N sections=w,... | code: message; ..." or "error: text".
std::string outcome_of(const Result<AssemblyInspection>& result) {
    if (!result.ok()) return "error: " + result.error_text();
    const AssemblyInspection& in = *result;
    std::string out = std::string(word(in.status)) + " " + std::string(inspect::word(in.kind)) + " ufrx=" +
                      std::string(word(in.ufrx.status)) + profile_of(in.ufrx) + " |";
    for (const Diagnostic& d : in.diagnostics) out += " " + d.code + ": " + d.message + ";";
    return out;
}

TEST(AssemblyCorpus, EveryDocumentGetsItsPinnedInspection) {
    const fs::path corpus = PLENWICK_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const fs::path table = fs::path(__FILE__).parent_path() / "corpus_outcomes.tsv";
    const std::string profile_refusal = "assembly.ufrx_unavailable: " + std::string(kUfrxUnsupportedProfile) + ";";

    std::map<std::string, std::string> actual;
    std::map<std::string, int> counts;
    for (const CorpusDocument& doc : testkit::corpus_manifest(corpus)) {
        const Bytes data = testkit::read_whole_file(corpus / "files" / doc.relative);
        auto result = inspect_assembly_document(data, doc.relative, Limits::hard());
        const std::string outcome = outcome_of(result);
        if (doc.kind == "ipt" || doc.kind == "iam") {
            ASSERT_TRUE(result.ok()) << doc.relative << ": " << outcome;
            EXPECT_EQ(result->status, InspectionStatus::unavailable) << doc.relative;
            EXPECT_NE(outcome.find(profile_refusal), std::string::npos) << doc.relative << ": " << outcome;
            EXPECT_TRUE(result->occurrences.empty()) << doc.relative;
        } else if (result.ok()) {
            EXPECT_EQ(result->diagnostics.size(), 1u) << doc.relative;
            EXPECT_NE(outcome.find("assembly.document_kind"), std::string::npos) << doc.relative << ": " << outcome;
        }
        ++counts[doc.kind + (result.ok() && result->ufrx.schema ? " schema " + std::to_string(*result->ufrx.schema) +
                                                                      " of " +
                                                                      std::to_string(result->ufrx.sections.size()) +
                                                                      " words"
                                                                : std::string(" no profile"))];
        actual[doc.sha256 + "\t" + doc.kind + "\t" + doc.relative] = outcome;
    }
    for (const auto& [o, n] : counts) std::cout << n << "\t" << o << "\n";

    testkit::expect_pinned_outcomes(table, actual);
    EXPECT_GE(actual.size(), 400u);
}

}  // namespace
}  // namespace plenwick::assembly
