// Generated mapping tables of the strict code-page decoders (see
// tools/gen_codepages.py and CODEPAGE_TABLES_NOTICE.md).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plenwick::property::codepage_tables {

extern const std::size_t kJis0208Size;
extern const std::uint16_t kJis0208[];
extern const std::uint16_t kWindows1252High[128];

}  // namespace plenwick::property::codepage_tables
