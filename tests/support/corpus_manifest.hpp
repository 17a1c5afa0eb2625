// The real documents of the corpus folder as its manifest lists them, for
// the corpus tests (which skip when the folder is absent).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"

namespace plenwick::testkit {

struct CorpusDocument {
    std::string sha256;
    std::string kind;      // the manifest's kind column: ipt, iam, idw, ipn
    std::string relative;  // "<owner>+<repo>/<path>" under files/
};

// Every document of `corpus`/manifest.tsv in manifest order; empty when absent.
std::vector<CorpusDocument> corpus_manifest(const std::filesystem::path& corpus);

Bytes read_whole_file(const std::filesystem::path& path);

// Outcomes pinned per document in a table of "key<TAB>outcome" lines, the
// key itself holding tabs. PLENWICK_WRITE_CORPUS_OUTCOMES=1 asks a corpus
// test to rewrite its table after a deliberate change.
using PinnedOutcomes = std::map<std::string, std::string>;
bool rewrite_pinned_outcomes_requested();
void write_pinned_outcomes(const std::filesystem::path& table, const PinnedOutcomes& outcomes);
std::optional<PinnedOutcomes> read_pinned_outcomes(const std::filesystem::path& table);

}  // namespace plenwick::testkit
