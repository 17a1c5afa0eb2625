// Findings that do not stop the work (Diagnostic) and where bytes came from
// (Evidence), as every reader reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/geometry_profile.hpp"
#include "base/json_writer.hpp"

namespace plenwick {

struct Evidence {
    std::string source_id;
    std::string stream;
    std::string byte_domain = "cfb_stream";  // "cfb_stream", "inflated_stream" or "kernel"
    std::uint64_t start_offset = 0;
    std::uint64_t end_offset = 0;  // one past the last byte

    bool operator==(const Evidence&) const = default;
};

// The record every reader reports findings in. Its members are those of the
// results' JSON: a property finding names its set and property (fmtid, pid,
// filled by property::with_property_origin), a geometry finding the profile
// the document was read as.
struct Diagnostic {
    std::string code;
    std::string severity;  // "info" or "warning"
    std::string message;
    std::optional<Evidence> source;
    std::optional<std::uint64_t> record;
    std::optional<std::string> fmtid;
    std::optional<std::uint32_t> pid;
    std::optional<GeometryProfile> profile;

    bool operator==(const Diagnostic&) const = default;
};

inline constexpr std::string_view kSeverityInfo = "info";
inline constexpr std::string_view kSeverityWarning = "warning";

Diagnostic new_diagnostic(std::string_view code, std::string_view severity, std::string_view message,
                          std::optional<Evidence> source = std::nullopt);
Diagnostic new_diagnostic_owned(std::string_view code, std::string_view severity, std::string message,
                                std::optional<Evidence> source = std::nullopt);
Evidence new_evidence(std::string_view source_id, std::string_view stream, std::uint64_t start_offset,
                      std::uint64_t end_offset);

void write_json(JsonWriter& w, const Evidence& e);
void write_json(JsonWriter& w, const Diagnostic& d);

// Writes a byte vector as hex text, or null when absent.
void serialize_hex_bytes(const std::optional<Bytes>& bytes, JsonWriter& w);

}  // namespace plenwick
