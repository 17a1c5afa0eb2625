// A decoded property value, as stored: a currency stays its scaled integer, a
// date its day count, a file time its tick count, a class identifier its
// GUID text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bytes.hpp"

namespace plenwick::property {

struct TypedValue;

struct EmptyValue {
    bool operator==(const EmptyValue&) const = default;
};
struct NullValue {
    bool operator==(const NullValue&) const = default;
};
struct SignedValue {
    std::int64_t value;
    bool operator==(const SignedValue&) const = default;
};
struct UnsignedValue {
    std::uint64_t value;
    bool operator==(const UnsignedValue&) const = default;
};
struct FloatValue {
    double value;  // finite
    bool operator==(const FloatValue&) const = default;
};
struct BoolValue {
    bool value;
    bool operator==(const BoolValue&) const = default;
};
struct TextValue {
    std::string value;  // UTF-8; stored zero characters are kept
    bool operator==(const TextValue&) const = default;
};
struct GuidValue {
    std::string value;  // format_guid text
    bool operator==(const GuidValue&) const = default;
};
struct FiletimeValue {
    std::uint64_t ticks_100ns;  // since 1601-01-01
    bool operator==(const FiletimeValue&) const = default;
};
struct OleDateValue {
    double days;  // since 1899-12-30, finite
    bool operator==(const OleDateValue&) const = default;
};
struct CurrencyValue {
    std::int64_t scaled_value;  // ten thousand times the amount
    bool operator==(const CurrencyValue&) const = default;
};
struct DecimalValue {
    std::uint64_t low;
    std::uint32_t high;
    std::uint8_t scale;  // 0 to 28
    bool negative;
    bool operator==(const DecimalValue&) const = default;
};
struct BlobValue {
    Bytes data;
    bool operator==(const BlobValue&) const = default;
};
struct ClipboardValue {
    std::uint32_t format;  // the stored signed format; -1 is 4294967295
    Bytes data;            // the bytes after the format
    bool operator==(const ClipboardValue&) const = default;
};
struct ArrayDimension {
    std::uint32_t size;
    std::int32_t lower_bound;
    bool operator==(const ArrayDimension&) const = default;
};
struct SequenceValue {
    std::uint16_t element_type;               // the base type, without 0x1000 or 0x2000
    std::vector<ArrayDimension> dimensions;  // empty for a vector
    std::vector<TypedValue> values;          // in stored order
    bool operator==(const SequenceValue&) const;
};
struct DictionaryEntry {
    std::uint32_t pid;
    std::string name;
    bool operator==(const DictionaryEntry&) const = default;
};
struct DictionaryValue {
    std::vector<DictionaryEntry> entries;  // in stored order
    bool operator==(const DictionaryValue&) const = default;
};

struct TypedValue {
    // The alternatives in the order of their kind words (kind()).
    using Payload = std::variant<EmptyValue, NullValue, SignedValue, UnsignedValue, FloatValue, BoolValue,
                                 TextValue, GuidValue, FiletimeValue, OleDateValue, CurrencyValue,
                                 DecimalValue, BlobValue, ClipboardValue, SequenceValue, DictionaryValue>;
    Payload payload;

    // "empty", "null", "signed", ... "dictionary": the JSON "kind".
    std::string_view kind() const;

    template <class T>
    const T* as() const { return std::get_if<T>(&payload); }

    bool operator==(const TypedValue&) const = default;
};

inline bool SequenceValue::operator==(const SequenceValue& o) const {
    return element_type == o.element_type && dimensions == o.dimensions && values == o.values;
}

}  // namespace plenwick::property
