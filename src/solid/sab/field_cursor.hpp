// The typed field readers of the entity schemas: each takes the record's next
// kept value and checks that it is the kind of token the schema expects.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "base/result.hpp"
#include "solid/sab/sab_entity.hpp"

namespace plenwick::sab {

class FieldCursor {
public:
    explicit FieldCursor(std::span<const SabFieldValue> fields) : fields_(fields) {}

    Result<std::int64_t> reference();
    Result<BigInt> integer();
    Result<double> real();         // a finite double token
    Result<Vec3> vector();         // a position or vector token, all three values finite
    // The kind checks of real() and vector() without the finiteness test, for
    // records that report a non-finite number with a text of their own.
    Result<double> number();
    Result<Vec3> triple();
    Result<bool> boolean();
    Result<std::string> text();    // any string token
    Result<ParameterRange> range();  // Boolean, [double], Boolean, [double]
    bool next_is_text() const;

    // Reads one reference into each target, in order.
    Status references(std::initializer_list<std::int64_t*> targets);
    std::size_t remaining() const { return fields_.size() - next_; }

private:
    Result<const SabFieldValue*> next();

    std::span<const SabFieldValue> fields_;
    std::size_t next_ = 0;
};

// Decodes the three doubles of a position or vector token's stored bytes.
std::optional<Vec3> triple_of(const field::Bytes& token);
// true or false for a Boolean token's stored bytes, nullopt for any other.
std::optional<bool> boolean_of(const field::Bytes& token);

}  // namespace plenwick::sab
