// Damaged inputs: every read ends in a model that keeps its invariants or in
// one error whose offset lies inside the input, never in a crash (the
// sanitizer build runs the same loop).
#include <gtest/gtest.h>
#include <random>

#include "solid/sab/sab_reader.hpp"
#include "support/sab_fixtures.hpp"

namespace plenwick::sab {
namespace {

void expect_sound(const Bytes& data) {
    auto r = read_sab(data, "fuzz", SabLimits::self_read());
    if (r.ok()) {
        EXPECT_FALSE(check_sab_model(r->model.entities, r->model.diagnostics).has_value());
        EXPECT_EQ(r->model.entities.front().common.type_name, "asmheader");
    } else {
        EXPECT_LE(r.error().offset, data.size());
        EXPECT_FALSE(r.error().message.empty());
    }
}

TEST(SabReaderMutations, DamagedInputsEndSoundly) {
    const Bytes seeds[] = {
        testkit::small_solid_sab(testkit::SabSignatureKind::Asm4),
        testkit::small_solid_sab(testkit::SabSignatureKind::Asm8),
        testkit::exact_spline_sab(testkit::exact_curve_fields(), testkit::exact_surface_fields()),
    };
    std::mt19937 rng(20240611);
    for (const Bytes& seed : seeds) {
        for (int round = 0; round < 1500; ++round) {
            Bytes data = seed;
            std::uniform_int_distribution<std::size_t> at(0, data.size() - 1);
            switch (round % 4) {
                case 0:  // a few bytes overwritten, header included
                    for (int k = 0; k < 1 + round % 3; ++k) data[at(rng)] = static_cast<std::uint8_t>(rng());
                    break;
                case 1:  // one bit flipped past the signature
                    data[15 + at(rng) % (data.size() - 15)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                    break;
                case 2:  // cut short
                    data.resize(at(rng));
                    break;
                default:  // a run of large length bytes inserted
                    data.insert(data.begin() + static_cast<std::ptrdiff_t>(at(rng)), {0x09, 0xFF, 0xFF, 0xFF, 0x7F});
                    break;
            }
            expect_sound(data);
        }
    }
}

}  // namespace
}  // namespace plenwick::sab
