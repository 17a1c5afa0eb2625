// One occurrence of an assembly as reported: its UFRx identity, the status
// of its binding to one reference, one identity record and one placement
// record, and when all three bound, its local transform in millimetres.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assembly/segment_records.hpp"
#include "assembly/stream_span.hpp"
#include "base/json_writer.hpp"
#include "base/placement.hpp"

namespace plenwick::assembly {

enum class OccurrenceStatus {
    resolved,
    ambiguous_occurrence,
    unresolved_reference,
    unresolved_identity,
    unresolved_placement,
    invalid_transform,
};
std::string_view word(OccurrenceStatus status);

struct AssemblyOccurrence {
    std::uint32_t occurrence_id = 0;
    std::uint32_t reference_id = 0;
    std::optional<std::string> name;
    std::optional<bool> suppressed;
    std::optional<bool> visible;     // never filled: no stored field is read for it
    std::optional<bool> substitute;  // never filled: no stored field is read for it
    OccurrenceStatus status = OccurrenceStatus::unresolved_identity;
    std::optional<PlacementMatrix> local_transform_mm;
    StreamSpan source;  // in /UFRxDoc
    std::optional<OccurrenceIdentityRecord> identity;
    std::optional<OccurrencePlacementRecord> placement;
};

// `source_id` names the document whose /UFRxDoc the source span points into.
void write_json(JsonWriter& w, const AssemblyOccurrence& occurrence, std::string_view source_id);

}  // namespace plenwick::assembly
