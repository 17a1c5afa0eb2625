// The real documents of the shared corpus as its manifest lists them, for the
// tests that run over them (and skip when the folder is absent).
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
    std::string kind;      // "ipt", "iam", "idw" or "ipn"
    std::string relative;  // under files/: "<owner>+<repo>/<path in the repository>"
    std::filesystem::path path;
};

// Every document of `corpus`/manifest.tsv in manifest order; empty when the
// manifest is absent.
std::vector<CorpusDocument> corpus_documents(const std::filesystem::path& corpus);

Bytes read_file(const std::filesystem::path& path);

// Outcomes per document pinned in a table of "key<TAB>outcome" lines, the
// outcome being the text after the last tab. Absent when there is no table.
using PinnedOutcomes = std::map<std::string, std::string>;
std::optional<PinnedOutcomes> read_pinned_outcomes(const std::filesystem::path& table);
void write_pinned_outcomes(const std::filesystem::path& table, const PinnedOutcomes& outcomes);
// True when PLENWICK_WRITE_CORPUS_OUTCOMES=1 asks for the tables to be rewritten.
bool rewrite_pinned_outcomes();

}  // namespace plenwick::testkit
