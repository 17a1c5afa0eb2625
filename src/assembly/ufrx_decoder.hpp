// decode_ufrx: one forward pass over /UFRxDoc in the one profile this
// reader knows (schema 15, 27 section words, document major 31). Parts stop
// after their identity; assemblies continue through representations, model
// states, references, embedded references and occurrences, and stop after
// the last occurrence. Skipped bytes are consumed exactly and reported
// nowhere; every count draws on one list budget.
#pragma once

#include <array>
#include <cstdint>

#include "assembly/ufrx_document.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "base/struct_reader.hpp"

namespace plenwick::assembly {

enum class UfrxForm { part, assembly };

// The one profile: the schema word, the section words and the major version
// byte of the save version.
inline constexpr std::uint16_t kUfrxProfileSchema = 15;
inline constexpr std::array<std::uint16_t, 27> kUfrxProfileSections = {31, 32, 18, 28, 3, 12, 7, 4, 1, 5, 1, 2, 7, 2,
                                                                       3,  7,  0,  5,  5, 0,  1, 0, 1, 0, 3, 2, 2};
inline constexpr std::uint8_t kUfrxDocumentMajor = 31;

inline constexpr std::string_view kUfrxSectionCountLimit = "UFRx section count limit exceeded";
inline constexpr std::string_view kUfrxUnsupportedProfile =
    "unsupported UFRx schema/section profile (only observed schema 15 / major 31 profile)";
inline constexpr std::string_view kUfrxInvalidBoolean = "invalid UFRx boolean";
inline constexpr std::string_view kExcessivePadding = "excessive occurrence padding";

// Fills `doc` (created empty) as the stream is read, so a failure keeps what
// came before it; `status` becomes "unavailable" at the start and changes
// only on success. The reader's cursor is left where decoding stopped.
Status decode_ufrx(StructReader& reader, UfrxForm form, const Limits& limits, UfrxDocument& doc);

// One byte: 0 false, 1 true, anything else an error.
Result<bool> read_ufrx_bool(StructReader& reader);

// The value of an occurrence property, its kind chosen by `tag`; inside an
// export block only the export tags are admitted.
Result<PropertyValue> read_occurrence_property(StructReader& reader, std::uint8_t tag, bool export_block);

}  // namespace plenwick::assembly
