// Which compound-file streams hold property sets.
#pragma once

#include <string_view>

namespace plenwick::property {

// A stream whose name begins with the byte 0x05, or a stream named
// "CONTENTS" inside a storage whose name does. `path` uses "/" separators;
// leading "/" characters are ignored.
bool is_property_set_stream_path(std::string_view path);

}  // namespace plenwick::property
