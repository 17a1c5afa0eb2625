#pragma once

#include "seeds/seed_sink.hpp"

namespace plenwick::fuzz {

// Seeds of every target from the fixture builders.
void add_builder_seeds(SeedSink& sink);

}  // namespace plenwick::fuzz
