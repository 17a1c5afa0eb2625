// The real documents of the shared corpus as the corpus tests read them: the
// manifest's rows, whole files, and the per-document outcome tables pinned
// beside each test (rewritten when PLENWICK_WRITE_CORPUS_OUTCOMES=1).
#pragma once

#include <filesystem>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/bytes.hpp"

namespace plenwick::testkit {

struct CorpusDocument {
    std::string sha256;
    std::string kind;      // "ipt", "iam", "idw", "ipn"
    std::string relative;  // under files/: "<owner>+<repo>/<path>"
};

std::vector<CorpusDocument> corpus_manifest(const std::filesystem::path& corpus);
Bytes read_whole_file(const std::filesystem::path& path);

// Key (everything before the last tab) -> outcome (after it).
std::map<std::string, std::string> read_pinned_outcomes(const std::filesystem::path& table);
// True when PLENWICK_WRITE_CORPUS_OUTCOMES=1 asks for the table to be rewritten.
bool rewrite_pinned_outcomes();
void write_pinned_outcomes(const std::filesystem::path& table, const std::map<std::string, std::string>& outcomes);
// "a=1,b=2", or "-" for no counts.
std::string joined_counts(const std::map<std::string, std::uint64_t>& counts);

}  // namespace plenwick::testkit
