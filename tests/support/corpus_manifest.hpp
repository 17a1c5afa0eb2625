// The real documents of the corpus folder as its manifest lists them, for
// the corpus tests (which skip when the folder is absent).
#pragma once

#include <filesystem>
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

}  // namespace plenwick::testkit
