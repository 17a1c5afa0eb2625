/*
 * Lists the corpus documents from manifest.tsv and reads files whole. The first row is dropped as
 * column names, and rows under six fields are skipped. Each row's owner/repo folds into one
 * "owner+repo" folder ahead of its path.
 */
#include "support/corpus_manifest.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace plenwick::testkit {

std::vector<CorpusDocument> corpus_manifest(const std::filesystem::path& corpus) {
    std::ifstream in(corpus / "manifest.tsv");
    std::vector<CorpusDocument> docs;
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
        // Column 5 becomes sha256, column 3 the kind, and column 2 the path under the folded repo
        // folder.
        if (cols.size() < 6) continue;
        std::string repo = cols[0];
        std::replace(repo.begin(), repo.end(), '/', '+');
        docs.push_back({cols[5], cols[3], repo + "/" + cols[2]});
    }
    return docs;
}

Bytes read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this a variable initialisation rather than a function
    // declaration. Binary mode keeps every byte as stored.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace plenwick::testkit
