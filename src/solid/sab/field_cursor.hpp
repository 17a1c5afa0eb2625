// The typed field readers of the entity schemas: each takes the record's next
// kept value, checks that it is the kind of token the schema expects and
// stores it. Every record of a model passes through them, so they are defined
// here, where the schema decoders inline them, and they report a failure as a
// fixed text (nullptr for none) that the decoder turns into its error.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "solid/sab/sab_entity.hpp"
#include "solid/sab/sab_format.hpp"

namespace plenwick::sab {

// Decodes the three doubles of a position or vector token's stored bytes.
inline std::optional<Vec3> triple_of(const field::Bytes& token) {
    if (token.size != 25 || (token.tag() != tag::kPosition && token.tag() != tag::kVector)) return std::nullopt;
    const std::uint8_t* p = token.data.data() + 1;
    return Vec3{load_f64le(p), load_f64le(p + 8), load_f64le(p + 16)};
}

// true or false for a Boolean token's stored bytes, nullopt for any other.
inline std::optional<bool> boolean_of(const field::Bytes& token) {
    if (token.size != 1) return std::nullopt;
    if (token.tag() == tag::kTrue) return true;
    if (token.tag() == tag::kFalse) return false;
    return std::nullopt;
}

class FieldCursor {
public:
    // The failure text of a reader, nullptr when it read its value.
    using Failure = const char*;

    explicit FieldCursor(std::span<const SabFieldValue> fields) : fields_(fields) {}

    Failure reference(std::int64_t& out) {
        Failure failure = nullptr;
        if (const auto* r = next_as<field::Reference>(kExpectedReference, failure)) out = r->index;
        return failure;
    }
    Failure integer(BigInt& out) {
        Failure failure = nullptr;
        if (const auto* i = next_as<field::Integer>(kExpectedInteger, failure)) out = i->value;
        return failure;
    }
    // A finite double token.
    Failure real(double& out) {
        if (Failure f = number(out)) return f;
        return std::isfinite(out) ? nullptr : kExpectedDouble;
    }
    // A position or vector token, all three values finite.
    Failure vector(Vec3& out) {
        if (Failure f = triple(out)) return f;
        return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z) ? nullptr : kExpectedVector;
    }
    // The kind checks of real() and vector() without the finiteness test, for
    // records that report a non-finite number with a text of their own.
    Failure number(double& out) {
        Failure failure = nullptr;
        if (const auto* f = next_as<field::Float>(kExpectedDouble, failure)) out = f->value;
        return failure;
    }
    Failure triple(Vec3& out) { return next_stored(triple_of, kExpectedVector, out); }
    Failure boolean(bool& out) { return next_stored(boolean_of, kExpectedBoolean, out); }
    // Any string token.
    Failure text(std::string& out) {
        Failure failure = nullptr;
        if (const auto* t = next_as<field::Text>(kExpectedString, failure)) out = *t->value;
        return failure;
    }
    // Boolean, [double], Boolean, [double].
    Failure range(ParameterRange& out) {
        for (std::optional<double>* bound : {&out.start, &out.end}) {
            bool present = false;
            if (Failure f = boolean(present)) return f;
            if (present) {
                double value = 0;
                if (Failure f = real(value)) return f;
                *bound = value;
            }
        }
        return nullptr;
    }
    bool next_is_text() const { return has_next() && std::holds_alternative<field::Text>(fields_[next_]); }
    std::size_t remaining() const { return fields_.size() - next_; }

private:
    static constexpr Failure kMissing = "missing entity field";
    static constexpr Failure kExpectedReference = "expected reference";
    static constexpr Failure kExpectedInteger = "expected integer";
    static constexpr Failure kExpectedDouble = "expected finite double";
    static constexpr Failure kExpectedVector = "expected finite vector";
    static constexpr Failure kExpectedBoolean = "expected Boolean";
    static constexpr Failure kExpectedString = "expected string";

    bool has_next() const { return next_ < fields_.size(); }

    // The next value when it is a T; else nullptr, and `failure` says why.
    template <class T>
    const T* next_as(Failure wrong_kind, Failure& failure) {
        if (!has_next()) {
            failure = kMissing;
            return nullptr;
        }
        const T* value = std::get_if<T>(&fields_[next_++]);
        if (!value) failure = wrong_kind;
        return value;
    }
    // The next value as a stored-bytes token that `decode` reads (a triple, a Boolean).
    template <class T>
    Failure next_stored(std::optional<T> (*decode)(const field::Bytes&), Failure wrong_kind, T& out) {
        Failure failure = nullptr;
        const auto* bytes = next_as<field::Bytes>(wrong_kind, failure);
        const std::optional<T> value = bytes ? decode(*bytes) : std::nullopt;
        if (!value) return failure ? failure : wrong_kind;
        out = *value;
        return nullptr;
    }

    std::span<const SabFieldValue> fields_;
    std::size_t next_ = 0;
};

}  // namespace plenwick::sab
