// Compound-file entry names: their order within a storage and the rules a
// written name must meet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenwick::cfb {

// The simple upper-case form of one UTF-16 code unit.
char16_t upcase_unit(char16_t unit);

// MS-CFB name order: the shorter name first; names of equal length by their
// upper-cased UTF-16 code units. Returns <0, 0 or >0.
int compare_names(std::u16string_view a, std::u16string_view b);

// True when a compound file may store `units` as a name: 1 to 31 units, none
// of them NUL, '/', '\', ':' or '!'.
bool is_storable_name(std::u16string_view units);

// The UTF-16 form of a name that a compound file may store: valid UTF-8,
// 1 to 31 UTF-16 units, none of them NUL, '/', '\', ':' or '!'. nullopt otherwise.
std::optional<std::u16string> storable_name(std::string_view utf8);

}  // namespace plenwick::cfb
