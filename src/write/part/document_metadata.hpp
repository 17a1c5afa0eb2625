// The document-level streams of a new part: the database header, the
// revision table (one entry per protocol of the part profile and the
// database's birth entry), the identity-only /UFRxDoc, the document
// attribute table, the Design Tracking Control set, and with the document
// metadata the SummaryInformation and Design Tracking Properties sets.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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

inline constexpr std::string_view kDatabaseHeaderPath = "/RSeStorage/V1/RSeDb";
inline constexpr std::string_view kRevisionTablePath = "/RSeStorage/RSeDbRevisionInfo";
inline constexpr std::string_view kUfrxPath = "/UFRxDoc";
inline constexpr std::string_view kDatabaseInterfacesPath = "/RSeStorage/RSeEmbeddings/DatabaseInterfaces";
inline constexpr std::string_view kTrackingControlPath = "/\x05Qz4dgm1gRjudbpksAayal4qdGf";
inline constexpr std::string_view kSummaryInformationPath = "/\x05SummaryInformation";
inline constexpr std::string_view kTrackingPropertiesPath = "/\x05PypkizqiUjudbposAayal4qdGf";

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
