// The database-wide streams of a part framing: the database header, the
// revision table and the registry's document-wide lists and entry fields.
#pragma once

#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "part/database_framing.hpp"
#include "part/segment_observations.hpp"
#include "storage/rse/registry.hpp"

namespace plenwick::part::detail {

Result<std::vector<WireObservation>> observe_database_header(ByteView stored, const StreamOrigin& origin);
Result<std::vector<PartRevision>> read_revision_table(ByteView stored, const StreamOrigin& origin,
                                                      std::uint64_t& work);
std::vector<WireObservation> observe_registry_lists(const rse::SegmentRegistry& registry,
                                                    const StreamOrigin& origin);
// The fields of one entry re-read from the stored registry at its offsets.
Result<std::vector<WireObservation>> observe_registry_entry(ByteView stored, const rse::RegistryEntry& entry,
                                                            const StreamOrigin& origin);

}  // namespace plenwick::part::detail
