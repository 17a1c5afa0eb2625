/*
 * Reads the corpus test inputs from disk and keeps each test's pinned outcome table. The manifest
 * is parsed row by row into documents, and whole files are read as bytes. Outcome tables are read
 * and written as key, tab, outcome lines. An environment variable decides whether a test rewrites
 * its table instead of comparing against it, and joined_counts folds a count map into one outcome
 * string.
 */
#include "support/corpus.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace plenwick::testkit {

std::vector<CorpusDocument> corpus_manifest(const std::filesystem::path& corpus) {
    std::ifstream in(corpus / "manifest.tsv");
    std::vector<CorpusDocument> docs;
    std::string line;
    // The first line holds column names and is dropped. If the manifest cannot be opened, both
    // reads fail and the result is empty.
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
        // Rows with fewer than six tab-separated fields are skipped; only columns 0, 2, 3 and 5
        // are used.
        if (cols.size() < 6) continue;
        std::string repo = cols[0];
        // The owner/repo column becomes one folder name: owner "o/r" with path "a/b.ipt" gives
        // "o+r/a/b.ipt".
        std::replace(repo.begin(), repo.end(), '/', '+');
        docs.push_back({cols[5], cols[3], repo + "/" + cols[2]});
    }
    return docs;
}

Bytes read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> read_pinned_outcomes(const std::filesystem::path& table) {
    std::ifstream in(table);
    std::map<std::string, std::string> pinned;
    for (std::string line; std::getline(in, line);) {
        // Splitting at the last tab lets keys hold tabs while outcomes cannot: "a\tb\tok" maps
        // "a\tb" to "ok". Lines without a tab are ignored.
        const std::size_t tab = line.rfind('\t');
        if (tab != std::string::npos) pinned[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return pinned;
}

bool rewrite_pinned_outcomes() {
    const char* write = std::getenv("PLENWICK_WRITE_CORPUS_OUTCOMES");
    // Only the exact value "1" asks for a rewrite; unset, "0" or "true" all compare.
    return write && std::string(write) == "1";
}

void write_pinned_outcomes(const std::filesystem::path& table, const std::map<std::string, std::string>& outcomes) {
    std::ofstream out(table);
    // std::map iterates in key order, so the written table is sorted and stable from run to run.
    for (const auto& [key, outcome] : outcomes) out << key << "\t" << outcome << "\n";
}

std::string joined_counts(const std::map<std::string, std::uint64_t>& counts) {
    std::string out;
    // Map order sorts the names: {b: 2, a: 1} gives "a=1,b=2".
    for (const auto& [name, n] : counts) out += (out.empty() ? "" : ",") + name + "=" + std::to_string(n);
    return out.empty() ? "-" : out;
}

}  // namespace plenwick::testkit
