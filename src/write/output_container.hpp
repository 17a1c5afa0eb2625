// Packs a document's streams into one version 3 compound file.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace plenwick {

// Stream path ("/" separators; property-set names begin with 0x05 after the
// "/") to its bytes, ordered by the paths' bytes. Inserting a present path
// replaces its bytes.
using OutputStreams = std::map<std::string, Bytes>;

// The compound file holding `streams` under the storages a part or (for the
// exact lower-case assembly class identifier, inspect::kAssemblyClsid) an
// assembly needs; the root and
// "/RSeStorage/V1" carry `clsid_text`. Every entry has zero state bits and
// times, so the bytes depend only on the streams and the identifier.
Result<Bytes> write_output_container(OutputStreams streams, std::string_view clsid_text);

}  // namespace plenwick
