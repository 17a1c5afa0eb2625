#include "support/corpus_manifest.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <fstream>
#include <iterator>
#include <sstream>

namespace plenwick::testkit {

std::vector<CorpusDocument> corpus_documents(const std::filesystem::path& corpus) {
    std::ifstream in(corpus / "manifest.tsv");
    std::vector<CorpusDocument> docs;
    std::string line;
    std::getline(in, line);  // repo, commit, path, kind, bytes, sha256, saved_with
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
        if (cols.size() < 6) continue;
        std::string repo = cols[0];
        std::replace(repo.begin(), repo.end(), '/', '+');
        std::string relative = repo + "/" + cols[2];
        std::filesystem::path path = corpus / "files" / relative;
        docs.push_back({cols[5], cols[3], std::move(relative), std::move(path)});
    }
    return docs;
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<PinnedOutcomes> read_pinned_outcomes(const std::filesystem::path& table) {
    std::ifstream in(table);
    if (!in) return std::nullopt;
    PinnedOutcomes outcomes;
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.rfind('\t');
        if (tab != std::string::npos) outcomes[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return outcomes;
}

void write_pinned_outcomes(const std::filesystem::path& table, const PinnedOutcomes& outcomes) {
    std::ofstream out(table);
    for (const auto& [key, outcome] : outcomes) out << key << "\t" << outcome << "\n";
}

bool rewrite_pinned_outcomes() {
    const char* write = std::getenv("PLENWICK_WRITE_CORPUS_OUTCOMES");
    return write != nullptr && std::string_view(write) == "1";
}

}  // namespace plenwick::testkit
