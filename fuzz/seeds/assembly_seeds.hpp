#pragma once

#include <filesystem>

#include "seeds/seed_sink.hpp"

namespace plenwick::fuzz {

// Seeds of the assembly targets from the fixture builders: /UFRxDoc streams
// of parts and assemblies in every terminal form, identity and placement
// record payloads, and whole assemblies.
void add_assembly_builder_seeds(SeedSink& sink);

// The real /UFRxDoc streams of every part and assembly under `corpus`, the
// identity and placement records of their assembly segments, and the
// smaller assemblies whole.
void add_assembly_corpus_seeds(SeedSink& sink, const std::filesystem::path& corpus);

}  // namespace plenwick::fuzz
