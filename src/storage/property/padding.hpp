// Typed values are padded with zero bytes to a multiple of 4 of the position
// within their property's span.
#pragma once

#include "base/struct_reader.hpp"
#include "storage/property/read_error.hpp"

namespace plenwick::property {

inline constexpr std::string_view kNonzeroPadding = "nonzero typed-value padding";

// Takes the pad bytes up to the next multiple of 4 of the reader's position.
// A value that ends at its span's end without room for its padding fails as
// truncated; a nonzero pad byte fails as malformed.
PropertyStatus skip_value_padding(StructReader& reader);

}  // namespace plenwick::property
