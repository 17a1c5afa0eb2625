// Wire observations: one stored value, at the width it was stored, with the
// exact span of its bytes. An observation says what the bytes are, never what
// a writer meant by them, hence the fixed caveat every one of them carries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "base/diagnostic.hpp"
#include "base/shared.hpp"

namespace plenwick::part {

inline constexpr std::string_view kWireSemantics = "wire_observation_not_write_semantics";

enum class ByteDomain : std::uint8_t { cfb_stream, inflated_stream };
std::string_view word(ByteDomain domain);

// Where observed bytes lie. The source identifier and the stream path are
// shared by every span of one stream, so a framing of many small values holds
// one copy of each text, however long the caller's identifier is.
struct ObservedSpan {
    SharedText source_id;
    SharedText stream;
    ByteDomain domain = ByteDomain::cfb_stream;
    std::uint64_t start_offset = 0;
    std::uint64_t end_offset = 0;  // one past the last byte

    // The same stream and domain over [base start + a, base start + b).
    ObservedSpan at(std::uint64_t a, std::uint64_t b) const;
    Evidence evidence() const;
    bool operator==(const ObservedSpan&) const = default;
};

ObservedSpan span_in(const SharedText& source_id, const SharedText& stream, ByteDomain domain,
                     std::uint64_t start, std::uint64_t end);

enum class ValueKind : std::uint8_t { bytes, uint8, uint16, uint32, uint64, float64, guid, utf16_text, utf8_text };
std::string_view word(ValueKind kind);

// A tagged value: the kind names the stored width, so a uint16 8 and a
// uint32 8 are different values.
class ObservedValue {
public:
    static ObservedValue bytes(Bytes b) { return {ValueKind::bytes, std::move(b)}; }
    static ObservedValue bytes(ByteView b) { return bytes(Bytes(b.begin(), b.end())); }
    static ObservedValue uint8(std::uint8_t v) { return {ValueKind::uint8, std::uint64_t{v}}; }
    static ObservedValue uint16(std::uint16_t v) { return {ValueKind::uint16, std::uint64_t{v}}; }
    static ObservedValue uint32(std::uint32_t v) { return {ValueKind::uint32, std::uint64_t{v}}; }
    static ObservedValue uint64(std::uint64_t v) { return {ValueKind::uint64, v}; }
    static ObservedValue float64(double v) { return {ValueKind::float64, v}; }
    static ObservedValue guid(std::string text) { return {ValueKind::guid, std::move(text)}; }
    static ObservedValue utf16_text(std::string text) { return {ValueKind::utf16_text, std::move(text)}; }
    static ObservedValue utf8_text(std::string text) { return {ValueKind::utf8_text, std::move(text)}; }

    ValueKind kind() const { return kind_; }
    bool is_unsigned() const { return std::holds_alternative<std::uint64_t>(data_); }
    bool is_text() const { return std::holds_alternative<std::string>(data_); }
    // The accessors of the other kinds' payloads are internal faults.
    std::uint64_t unsigned_value() const;
    double float_value() const;
    const std::string& text() const;
    const Bytes& byte_value() const;

    bool operator==(const ObservedValue&) const = default;

private:
    using Data = std::variant<Bytes, std::uint64_t, double, std::string>;
    ObservedValue(ValueKind kind, Data data) : kind_(kind), data_(std::move(data)) {}
    ValueKind kind_;
    Data data_;
};

struct WireObservation {
    std::string name;
    ObservedSpan source;
    ObservedValue value;
    std::string_view semantics = kWireSemantics;
};

WireObservation new_observation(std::string_view name, ObservedValue value, ObservedSpan source);
// Appends an observation over [base start + a, base start + b).
void push_observation_at(std::vector<WireObservation>& list, std::string name, ObservedValue value,
                         const ObservedSpan& base, std::uint64_t a, std::uint64_t b);

// The first observation of that name, or null.
const WireObservation* find_observation(const std::vector<WireObservation>& list, std::string_view name);

}  // namespace plenwick::part
