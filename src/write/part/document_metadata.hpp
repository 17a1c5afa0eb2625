// The document-level streams of a new part: the database header, the
// revision table (one entry per protocol of the part profile and the
// database's birth entry), the identity-only /UFRxDoc, the document
// attribute table, the Design Tracking Control set, and with the document
// metadata the SummaryInformation and Design Tracking Properties sets. The
// streams' paths are the readers' (storage/rse, assembly, storage/property).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "write/output_container.hpp"
#include "write/profile/registry.hpp"

namespace plenwick::write {

// The wall clock a write reads once; tests pass a fixed one.
using WallClock = std::function<std::chrono::system_clock::time_point()>;
inline std::chrono::system_clock::time_point system_wall_clock() { return std::chrono::system_clock::now(); }

inline constexpr std::string_view kClockBeforeEpoch = "second time provided was later than self";
inline constexpr std::string_view kBirthCollides = "birth collides with protocol";
inline constexpr std::string_view kUnexpectedProtocolVersions = "unexpected protocol versions";
inline constexpr std::string_view kMissingProtocolVersions = "missing protocol versions";
inline constexpr std::string_view kUnknownRegistrationMode = "unknown registration mode";
inline constexpr std::string_view kProfileIntegerOutsideU16 = "profile integer outside u16";

// The GUIDs of the document attribute table's rows that parts and
// assemblies both store.
inline constexpr std::string_view kInterfacesRow = "53ab4df9-11d4-619c-6000-faab3a39fbb0";
inline constexpr std::string_view kPatientsRow = "ffbee006-11d4-58fe-1000-be969bba47b5";
inline constexpr std::string_view kHealthRow = "195efb1d-4358-0040-0d2f-058e3248b9f6";
inline constexpr std::string_view kLicenseRow = "29468546-4c35-102a-8284-29af96ff63b0";

// One row of the document attribute table: its GUID, its name in
// `name_length` bytes (zero padded) and a value of `value_length` zero bytes.
struct AttributeRow {
    std::string_view guid;
    std::string_view name;
    std::uint32_t name_length;
    std::uint32_t value_length;
};

// The document attribute table, rse::kDatabaseInterfacesPath: a head GUID,
// u16 1, each row (GUID, u32 name length, the name, u32 value length, the
// value), a tail GUID. No row count is stored.
Result<Bytes> write_attribute_table(std::span<const AttributeRow> rows);

// FILETIME of a clock reading: 100 ns units since 1601-01-01 UTC; fails for
// a reading before the Unix epoch.
Result<std::uint64_t> filetime_of(std::chrono::system_clock::time_point when);

// u32 (code units + 1), the UTF-16LE units, u16 0.
Bytes encode_utf16_terminated(std::string_view text);

// The revision table of `profile`'s "protocols" and the birth entry of `document_id`.
Result<Bytes> write_revision_table(const ProfileValue& profile, const GuidBytes& document_id);

// The five document streams, and the two metadata property sets when the
// registry carries the title and part number.
Result<OutputStreams> write_document_metadata(const ProfileRegistry& registry,
                                              const WallClock& clock = system_wall_clock);

}  // namespace plenwick::write
