/*
 * Reads a record's kept values in stored order, one per call. next() hands out the value at the
 * cursor and advances it. Each typed reader checks that value's variant (and, for stored-bytes
 * tokens, its tag and size) and returns the content or a fixed error text. real() and vector() add
 * a finiteness check on top of number() and triple(), while range() and references() chain the
 * single readers. A reader consumes its value even when it rejects the kind, so after a failure
 * the cursor has already moved past the bad value.
 */
#include "solid/sab/field_cursor.hpp"

#include <cmath>

#include "solid/sab/sab_format.hpp"

namespace plenwick::sab {

namespace {
constexpr const char* kMissing = "missing entity field";
constexpr const char* kExpectedReference = "expected reference";
constexpr const char* kExpectedInteger = "expected integer";
constexpr const char* kExpectedDouble = "expected finite double";
constexpr const char* kExpectedVector = "expected finite vector";
constexpr const char* kExpectedBoolean = "expected Boolean";
constexpr const char* kExpectedString = "expected string";
}  // namespace

// Only a 25-byte token tagged as position or vector decodes: the tag byte sits at offset 0 and the
// three doubles are read at offsets 1, 9 and 17.
std::optional<Vec3> triple_of(const field::Bytes& token) {
    if (token.size != 25 || (token.tag() != tag::kPosition && token.tag() != tag::kVector)) return std::nullopt;
    const std::uint8_t* p = token.data.data() + 1;
    return Vec3{load_f64le(p), load_f64le(p + 8), load_f64le(p + 16)};
}

// Only a one-byte token decodes, and its tag alone decides the result.
std::optional<bool> boolean_of(const field::Bytes& token) {
    if (token.size != 1) return std::nullopt;
    if (token.tag() == tag::kTrue) return true;
    if (token.tag() == tag::kFalse) return false;
    return std::nullopt;
}

Result<const SabFieldValue*> FieldCursor::next() {
    // At the end the cursor is not advanced, so every later read also fails with the missing-field
    // text.
    if (next_ >= fields_.size()) return Error(kMissing);
    return &fields_[next_++];
}

Result<std::int64_t> FieldCursor::reference() {
    PW_ASSIGN_OR_RETURN(const SabFieldValue* v, next());
    if (const auto* r = std::get_if<field::Reference>(v)) return r->index;
    return Error(kExpectedReference);
}

Result<BigInt> FieldCursor::integer() {
    PW_ASSIGN_OR_RETURN(const SabFieldValue* v, next());
    if (const auto* i = std::get_if<field::Integer>(v)) return i->value;
    return Error(kExpectedInteger);
}

// Any double is taken here, infinite or NaN included; real() rejects those with the same text as a
// wrong kind.
Result<double> FieldCursor::number() {
    PW_ASSIGN_OR_RETURN(const SabFieldValue* v, next());
    const auto* f = std::get_if<field::Float>(v);
    if (!f) return Error(kExpectedDouble);
    return f->value;
}

Result<double> FieldCursor::real() {
    PW_ASSIGN_OR_RETURN(double value, number());
    if (!std::isfinite(value)) return Error(kExpectedDouble);
    return value;
}

Result<Vec3> FieldCursor::triple() {
    PW_ASSIGN_OR_RETURN(const SabFieldValue* v, next());
    const auto* b = std::get_if<field::Bytes>(v);
    // A stored-bytes token with the wrong tag or size fails with the same text as a value that is
    // not bytes at all.
    const std::optional<Vec3> t = b ? triple_of(*b) : std::nullopt;
    if (!t) return Error(kExpectedVector);
    return *t;
}

Result<Vec3> FieldCursor::vector() {
    PW_ASSIGN_OR_RETURN(Vec3 t, triple());
    if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z)) return Error(kExpectedVector);
    return t;
}

Result<bool> FieldCursor::boolean() {
    PW_ASSIGN_OR_RETURN(const SabFieldValue* v, next());
    const auto* b = std::get_if<field::Bytes>(v);
    const std::optional<bool> flag = b ? boolean_of(*b) : std::nullopt;
    if (!flag) return Error(kExpectedBoolean);
    return *flag;
}

Result<std::string> FieldCursor::text() {
    PW_ASSIGN_OR_RETURN(const SabFieldValue* v, next());
    if (const auto* t = std::get_if<field::Text>(v)) return *t->value;
    return Error(kExpectedString);
}

// A bound is read only when its flag is true: the values true, 2.5, false give start 2.5 and no
// end, reading three values in all.
Result<ParameterRange> FieldCursor::range() {
    ParameterRange range;
    PW_ASSIGN_OR_RETURN(bool has_start, boolean());
    if (has_start) {
        PW_ASSIGN_OR_RETURN(range.start, real());
    }
    PW_ASSIGN_OR_RETURN(bool has_end, boolean());
    if (has_end) {
        PW_ASSIGN_OR_RETURN(range.end, real());
    }
    return range;
}

// Peeks without consuming, so a caller can test the next value before choosing a reader.
bool FieldCursor::next_is_text() const {
    return next_ < fields_.size() && std::holds_alternative<field::Text>(fields_[next_]);
}

// Fills the targets in list order and returns at the first failure, leaving earlier targets
// written and later ones untouched.
Status FieldCursor::references(std::initializer_list<std::int64_t*> targets) {
    for (std::int64_t* target : targets) {
        PW_ASSIGN_OR_RETURN(*target, reference());
    }
    return Ok{};
}

}  // namespace plenwick::sab
