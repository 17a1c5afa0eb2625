// The cursor through one record payload: every read appends a named
// observation over the bytes it consumed, reference reads also a reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/struct_reader.hpp"
#include "part/framing_records.hpp"

namespace plenwick::part::detail {

inline constexpr std::string_view kNonfiniteNumber = "nonfinite part record number";
inline constexpr std::string_view kListMarker = "unsupported part reference list marker";
inline constexpr std::string_view kListLimit = "part record reference list limit exceeded";
inline constexpr std::uint32_t kMaxListReferences = 4096;

class RecordWalk {
public:
    RecordWalk(ByteView payload, const ObservedSpan& base) : r_(payload), base_(base) {}

    Result<std::uint32_t> word(std::string name);
    Result<std::uint16_t> small(std::string name);
    Result<std::uint8_t> byte(std::string name);
    Status number(std::string name);
    Status guid(std::string name);
    Status text(std::string name);
    Result<std::uint32_t> reference(std::string name);
    Status reference_list(std::string_view name);
    // Every remaining byte, possibly none, as one observation.
    void rest(std::string name);

    StructReader& reader() { return r_; }
    std::vector<WireObservation>& fields() { return fields_; }
    std::vector<PartRecordReference>& references() { return references_; }

private:
    void push(std::string name, ObservedValue value, std::uint64_t start);
    StructReader r_;
    const ObservedSpan& base_;
    std::vector<WireObservation> fields_;
    std::vector<PartRecordReference> references_;
};

}  // namespace plenwick::part::detail
