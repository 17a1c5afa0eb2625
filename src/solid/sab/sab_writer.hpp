// write_sab: a SabModel as SAB bytes in the one write profile, "ASM 23200":
// signature "ASM BinaryFile4", save version 23200, kernel version
// "ASM 232.6.0.65535 NT" and a fixed repertoire of kinds and field encodings.
// Anything outside the profile is refused with one message, never written
// approximately. A pure function: the same model gives the same bytes.
#pragma once

#include <cstdint>
#include <string>

#include "base/bytes.hpp"
#include "solid/sab/authoring_error.hpp"
#include "base/result.hpp"
#include "solid/sab/sab_model.hpp"

namespace plenwick::sab {

enum class SabWriteProfile : std::uint8_t { BoxProfile = 0, AnalyticProfile = 1 };

struct SabWriteOptions {
    std::uint64_t max_bytes = 0;     // the output is never longer
    std::uint64_t max_entities = 0;  // the model holds at most this many entities
    SabWriteProfile profile = SabWriteProfile::AnalyticProfile;

    // The budgets the part writer writes its two solids under.
    static SabWriteOptions analytic() { return {16777216, 32768, SabWriteProfile::AnalyticProfile}; }
    static SabWriteOptions box() { return {65536, 86, SabWriteProfile::BoxProfile}; }
};

struct SabWriteError {
    enum class Kind : std::uint8_t { Authoring, Budget, Profile };
    Kind kind = Kind::Profile;
    AuthoringError authoring;  // Authoring only

    std::string text() const;
    bool operator==(const SabWriteError&) const = default;
};

using SabWriteResult = Result<Bytes, SabWriteError>;

// The authoring error's text, "SAB write budget exceeded" or
// "field outside the ASM 23200 write profile".
std::string sab_write_error_text(const SabWriteError& error);

// The fixed values the profile writes in place of the model's own.
inline constexpr std::uint32_t kWriteSaveVersion = 23200;
inline constexpr const char* kWriteProductId = "tarn-well";
inline constexpr const char* kWriteAsmVersion = "232.6.0.65535";
// "ASM {} NT" filled with kWriteAsmVersion.
std::string write_kernel_version();

SabWriteResult write_sab(std::uint64_t max_bytes, std::uint64_t max_entities, const SabModel& model,
                         bool write_history);

}  // namespace plenwick::sab
