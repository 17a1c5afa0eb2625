#pragma once

#include <filesystem>

#include "seeds/seed_sink.hpp"

namespace plenwick::fuzz {

// Seeds cut out of the real documents under `corpus`: whole documents (the
// smaller ones) for the document targets, and their streams, compressed
// bodies and inflated bodies for the stream targets.
void add_corpus_seeds(SeedSink& sink, const std::filesystem::path& corpus);

}  // namespace plenwick::fuzz
