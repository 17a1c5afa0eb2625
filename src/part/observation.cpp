/*
 * Gives observation domains and value kinds their words, and derives spans relative to a base
 * span. It also provides typed accessors for observed values and small helpers that build and
 * search observation lists.
 */
#include "part/observation.hpp"

#include "base/enum_words.hpp"

#include "base/result.hpp"

namespace plenwick::part {

namespace {

constexpr EnumWords<ByteDomain, 2> kDomainWords{{"cfb_stream", "inflated_stream"}};
constexpr EnumWords<ValueKind, 9> kKindWords{
    {"bytes", "uint8", "uint16", "uint32", "uint64", "float64", "guid", "utf16_text", "utf8_text"}};

}  // namespace

std::string_view word(ByteDomain domain) { return kDomainWords.word(domain); }
std::string_view word(ValueKind kind) { return kKindWords.word(kind); }

// Both offsets are relative to this span's start, and end_offset is not used as a bound. For
// example, a span at 100..200 with at(14, 82) gives 114..182.
ObservedSpan ObservedSpan::at(std::uint64_t a, std::uint64_t b) const {
    ObservedSpan s = *this;
    s.start_offset = start_offset + a;
    s.end_offset = start_offset + b;
    return s;
}

Evidence ObservedSpan::evidence() const {
    Evidence e = new_evidence(source_id.view(), stream.view(), start_offset, end_offset);
    e.byte_domain = std::string(word(domain));
    return e;
}

ObservedSpan span_in(const SharedText& source_id, const SharedText& stream, ByteDomain domain,
                     std::uint64_t start, std::uint64_t end) {
    return ObservedSpan{source_id, stream, domain, start, end};
}

// Only the uint64_t alternative of the variant is accepted; a value held as any other alternative
// ends in an internal fault instead of an error result.
std::uint64_t ObservedValue::unsigned_value() const {
    if (const auto* v = std::get_if<std::uint64_t>(&data_)) return *v;
    internal_fault("observed value is not unsigned");
}

double ObservedValue::float_value() const {
    if (const auto* v = std::get_if<double>(&data_)) return *v;
    internal_fault("observed value is not a number");
}

const std::string& ObservedValue::text() const {
    if (const auto* v = std::get_if<std::string>(&data_)) return *v;
    internal_fault("observed value is not text");
}

const Bytes& ObservedValue::byte_value() const {
    if (const auto* v = std::get_if<Bytes>(&data_)) return *v;
    internal_fault("observed value is not bytes");
}

WireObservation new_observation(std::string_view name, ObservedValue value, ObservedSpan source) {
    return WireObservation{std::string(name), std::move(source), std::move(value)};
}

void push_observation_at(std::vector<WireObservation>& list, std::string name, ObservedValue value,
                         const ObservedSpan& base, std::uint64_t a, std::uint64_t b) {
    list.push_back(WireObservation{std::move(name), base.at(a, b), std::move(value)});
}

// A linear search that returns the first observation with the name, or nullptr if there is none.
// The pointer is invalidated if the list later reallocates.
const WireObservation* find_observation(const std::vector<WireObservation>& list, std::string_view name) {
    for (const auto& o : list) {
        if (o.name == name) return &o;
    }
    return nullptr;
}

}  // namespace plenwick::part
