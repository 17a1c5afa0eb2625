#pragma once

#include <filesystem>

#include "seeds/seed_sink.hpp"

namespace plenwick::fuzz {

// fuzz_drawing_record frames: the pair index of the interpretation table,
// the major index, no extra point classes, then the payload.
Bytes drawing_record_frame(std::size_t key_index, std::uint8_t major, ByteView payload);

// Built drawings at every supported major and one record of every decoder.
void add_drawing_builder_seeds(SeedSink& sink);
// The real drawings (the smaller ones whole) and up to a few records of
// every interpretation found in them.
void add_drawing_corpus_seeds(SeedSink& sink, const std::filesystem::path& corpus);

}  // namespace plenwick::fuzz
