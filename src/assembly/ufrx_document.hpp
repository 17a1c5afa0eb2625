// The reference and occurrence stream /UFRxDoc as decoded: the document's
// identity, and for an assembly its model states, referenced files,
// embedded references and placed occurrences with their typed properties.
// Offsets are byte offsets into the raw stream.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "assembly/stream_span.hpp"
#include "base/json_writer.hpp"
#include "base/struct_reader.hpp"

namespace plenwick::assembly {

// `empty` until a decode starts (and when the stream was never decoded).
enum class UfrxStatus { empty, unavailable, identity_only, decoded_subset };
std::string_view word(UfrxStatus status);

struct ByteValue {
    std::uint8_t value = 0;
    bool operator==(const ByteValue&) const = default;
};
struct IntegerValue {
    std::uint32_t value = 0;
    bool operator==(const IntegerValue&) const = default;
};
// Sixteen bytes in stored order; a GUID is not reordered here.
using Bytes16 = std::array<std::uint8_t, 16>;
using PropertyValue = std::variant<std::string, ByteValue, IntegerValue, Bytes16>;

struct OccurrenceProperty {
    std::uint8_t section_index = 0;
    std::uint32_t section_header = 0;
    bool flag = false;
    std::uint8_t tag = 0;
    std::uint32_t header_value = 0;
    std::uint32_t trailer_value = 0;
    PropertyValue value;
    StreamSpan source;  // from the flag byte to the end of the trailer
};

struct UfrxOccurrence {
    std::uint32_t end_string_flag = 0;
    std::uint32_t reference_id = 0;
    std::uint32_t occurrence_id = 0;
    std::uint32_t header_value = 0;
    std::optional<std::string> title;
    std::vector<OccurrenceProperty> properties;
    StreamSpan source;  // from the first byte to the last decoded byte
};

struct UfrxReference {
    std::string path;
    std::int32_t library_id = 0;
    std::string library_name;
    std::string display_name;
    std::uint16_t prefix_state = 0;
    std::vector<std::array<std::uint16_t, 3>> state_groups;
    std::array<std::uint16_t, 2> state{};
    std::string document_id;
    std::string database_id;
    std::uint32_t reference_id = 0;
    std::uint32_t occurrence_count = 0;
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    std::optional<std::string> member_name;
    std::optional<std::uint32_t> member_factory_reference;
    StreamSpan source;
};

struct UfrxDocument {
    UfrxStatus status = UfrxStatus::empty;
    std::optional<std::uint16_t> schema;
    std::vector<std::uint16_t> sections;
    std::optional<std::array<std::uint8_t, 8>> save_version;
    std::optional<std::string> document_id;
    std::optional<std::string> database_revision_id;
    std::optional<std::string> original_filename;
    std::optional<std::pair<std::string, std::string>> active_representation;
    std::optional<std::string> active_model_state;  // never stored by the profile read
    std::optional<std::string> secondary_representation;
    std::vector<std::string> model_states;
    std::vector<StreamSpan> model_state_records;
    std::optional<std::uint64_t> reference_count;
    std::optional<std::uint64_t> occurrence_count;
    std::vector<UfrxReference> references;
    std::vector<StreamSpan> embedded_references;
    std::vector<UfrxOccurrence> occurrences;
    std::optional<StreamSpan> opaque_tail;
};

// The whole document as one JSON object; every span is written as Evidence
// of /UFRxDoc under `source_id`.
void write_json(JsonWriter& w, const UfrxDocument& doc, std::string_view source_id);
void write_json(JsonWriter& w, const PropertyValue& value);

}  // namespace plenwick::assembly
