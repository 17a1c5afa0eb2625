// Storage names of segment streams, the paths of the database-wide streams
// and the database-header path test. A segment's Meta and bulk streams sit
// directly under /RSeStorage, named by "M" or "B" and a 26-character encoding
// of the segment's stored GUID.
#pragma once

#include <string>
#include <string_view>

#include "base/guid.hpp"

namespace plenwick::rse {

inline constexpr std::size_t kStorageNameLength = 26;
inline constexpr std::string_view kRseStorage = "/RSeStorage/";
inline constexpr std::string_view kSegmentRegistryPath = "/RSeStorage/RSeSegInfo";
inline constexpr std::string_view kRevisionTablePath = "/RSeStorage/RSeDbRevisionInfo";
// The database header of a document with one database version.
inline constexpr std::string_view kDatabaseHeaderPath = "/RSeStorage/V1/RSeDb";
// The document attribute table.
inline constexpr std::string_view kDatabaseInterfacesPath = "/RSeStorage/RSeEmbeddings/DatabaseInterfaces";

// The 26-character name over "abcdefghijklmnopqrstuvwxyz123456" of a GUID
// given in stored byte order.
std::string guid_storage_name(const GuidBytes& stored);

std::string meta_stream_path(const GuidBytes& segment_id);  // "/RSeStorage/M{name}"
std::string bulk_stream_path(const GuidBytes& segment_id);  // "/RSeStorage/B{name}"
std::string meta_stream_path(std::string_view storage_name);
std::string bulk_stream_path(std::string_view storage_name);

// The storage name of a stream directly under /RSeStorage whose name is
// `kind` ('M' or 'B') and at least one more character; empty for any other path.
std::string_view segment_storage_name(std::string_view path, char kind);

// True for "/RSeStorage/V<digits>/RSeDb" and nothing else (exact, case-sensitive).
bool is_rsedb_stream_path(std::string_view path);

}  // namespace plenwick::rse
