// The debug forms that definition keys and identity details are made of:
// None, Some(...), quoted and escaped texts, (a, b) pairs and [a, b] lists.
// Keys are digested, so every character of these forms is part of a
// definition's identity and must stay exactly as written here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plenwick::assembly {

// A text between quotation marks; backslash, quotation mark, tab, carriage
// return, line feed and NUL get their two-character escapes, and other
// characters that print nothing (controls, format characters, line and
// paragraph separators, surrogates, private-use and unassigned code points)
// are written \u{hex}. Printable text of any script is kept as it is.
std::string debug_text(std::string_view text);

std::string debug_optional(const std::optional<std::string>& text);
std::string debug_optional(const std::optional<std::pair<std::string, std::string>>& pair);
std::string debug_list(const std::vector<std::string>& texts);

}  // namespace plenwick::assembly
