// The records of a decoded property-set stream: one PropertySet per section,
// each with its properties, their status words, raw bytes and evidence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/diagnostic.hpp"
#include "storage/property/typed_value.hpp"

namespace plenwick::property {

enum class PropertyStatusWord { decoded, malformed, unsupported, limited };
enum class SetStatus { decoded, partial, malformed, unsupported, limited };
enum class StorageScope { document_storage, nested_storage };

// The words the JSON shows; JsonWriter writes these enums as their words.
std::string_view word(PropertyStatusWord s);
std::string_view word(SetStatus s);
std::string_view word(StorageScope s);

struct Property {
    std::uint32_t pid = 0;
    std::optional<std::string> name;                // from the section's dictionary
    std::optional<std::string_view> semantic_name;  // "title", "subject", ... (static text)
    std::optional<std::uint16_t> type_code;         // absent for the dictionary
    PropertyStatusWord status = PropertyStatusWord::decoded;
    std::optional<TypedValue> value;                // present exactly when decoded
    Bytes raw_data;                                 // the whole span
    Evidence source;

    bool operator==(const Property&) const = default;
};

struct PropertySet {
    std::string fmtid;
    std::string stream;
    std::uint16_t version = 0;
    std::uint32_t system_identifier = 0;
    std::string clsid;
    std::optional<std::uint16_t> code_page;
    StorageScope storage_scope = StorageScope::document_storage;
    // Nothing binds stored values to a document state; always "unresolved".
    static constexpr std::string_view state_binding = "unresolved";
    SetStatus status = SetStatus::decoded;
    Evidence source;
    std::vector<Property> properties;  // ascending offset order

    bool operator==(const PropertySet&) const = default;
};

}  // namespace plenwick::property
