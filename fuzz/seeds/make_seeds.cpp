// Writes the seed corpora of the fuzz targets:
//   fuzz_make_seeds OUT_DIR [CORPUS_DIR]
// OUT_DIR/<target>/ receives the builder seeds and, when CORPUS_DIR is given
// and exists, seeds cut out of its real documents.
#include <cstdio>
#include <filesystem>

#include "seeds/assembly_seeds.hpp"
#include "seeds/builder_seeds.hpp"
#include "seeds/corpus_seeds.hpp"
#include "seeds/drawing_seeds.hpp"

namespace {

// Enough for every distinct stream form of the real documents; more only
// slows the fuzzer's first pass.
constexpr std::size_t kSeedsPerTarget = 4000;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR [CORPUS_DIR]\n", argv[0]);
        return 2;
    }
    plenwick::fuzz::SeedSink sink(argv[1], kSeedsPerTarget);
    plenwick::fuzz::add_builder_seeds(sink);
    plenwick::fuzz::add_assembly_builder_seeds(sink);
    plenwick::fuzz::add_drawing_builder_seeds(sink);
    if (argc == 3 && std::filesystem::is_directory(std::filesystem::path(argv[2]) / "files")) {
        plenwick::fuzz::add_corpus_seeds(sink, argv[2]);
        plenwick::fuzz::add_assembly_corpus_seeds(sink, argv[2]);
        plenwick::fuzz::add_drawing_corpus_seeds(sink, argv[2]);
    }
    for (const auto& [target, n] : sink.counts()) std::printf("%s: %zu seeds\n", target.c_str(), n);
    return 0;
}
