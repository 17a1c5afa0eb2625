// Lays out the file a Writer describes: sectors, FAT, DIFAT, mini FAT, mini
// stream, directory and header.
#pragma once

#include <vector>

#include "base/result.hpp"
#include "cfb/compound_file.hpp"
#include "cfb/writer_tree.hpp"

namespace plenwick::cfb {

Result<Bytes> lay_out(Version version, const std::vector<WriterNode>& nodes);

}  // namespace plenwick::cfb
