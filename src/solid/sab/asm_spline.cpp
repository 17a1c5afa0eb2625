/*
 * Reads one explicit B-spline curve or surface record of save version 22700 into a typed
 * BSplineCurve or BSplineSurface. A SplineCursor walks the record's fields from front to back, and
 * each read either captures a value or demands one fixed tag, text, integer or number. The first
 * mismatch returns a fixed message. read_prefix, read_rational, read_spline_knots and
 * read_spline_poles build the parts that read_curve and read_surface assemble, while
 * check_knot_echo and unit_pair consume fixed runs in between. The assembled kind must then pass
 * the bspline_checks rules, and any field left unread fails the whole record.
 */
#include "solid/sab/asm_spline.hpp"

#include <cmath>
#include <fmt/format.h>
#include <optional>
#include <span>

#include "solid/sab/bspline_checks.hpp"
#include "solid/sab/field_cursor.hpp"
#include "solid/sab/record_names.hpp"
#include "solid/sab/sab_format.hpp"
#include "solid/sab/transform_text.hpp"

namespace plenwick::sab {

namespace {

// Fixed failure texts. Only the expected-tag and expected-text forms take an argument, and none
// names the field position where reading stopped.
constexpr const char* kTruncated = "truncated explicit ASM spline";
constexpr const char* kExpectedTag = "explicit ASM spline expected tag {}";
constexpr const char* kExpectedText = "explicit ASM spline expected {}";
constexpr const char* kExpectedInteger = "expected ASM spline integer";
constexpr const char* kInvalidInteger = "invalid ASM spline integer";
constexpr const char* kUnqualifiedField = "unqualified ASM spline field";
constexpr const char* kExpectedNumber = "expected ASM spline number";
constexpr const char* kInvalidNumber = "invalid ASM spline number";
constexpr const char* kNonfiniteNumber = "nonfinite ASM spline number";
constexpr const char* kUnqualifiedScalar = "unqualified ASM spline scalar";
constexpr const char* kInvalidBound = "invalid ASM spline bound";
constexpr const char* kInvalidPattern = "invalid spline pattern";
constexpr const char* kUnqualifiedRepresentation = "unqualified spline representation";
constexpr const char* kKnotDegreeLimit = "ASM spline knot/degree limit";
constexpr const char* kEndpointConvention = "unqualified ASM endpoint convention";
constexpr const char* kKnotOverflow = "knot overflow";
constexpr const char* kInvalidPoleCount = "invalid pole count";
constexpr const char* kPoleLimit = "ASM spline pole limit";
constexpr const char* kTruncatedPoles = "truncated ASM spline poles";
constexpr const char* kSurfacePoleOverflow = "surface pole overflow";
constexpr const char* kTrailer = "unconsumed ASM spline trailer";

// These names pick the reader in read_asm_spline_surface, and read_prefix demands them again as
// the fourth field.
constexpr std::string_view kCurveSubtype = "exact_int_cur";
constexpr std::string_view kSurfaceSubtype = "exact_spl_sur";
// The subtype's own format version, stored right after its name.
constexpr std::uint64_t kSubtypeVersion = 22601;
// The fourth kept value names the subtype.
constexpr std::size_t kSubtypeField = 3;

// A forward-only reader. next_ only grows, and each typed read consumes its field before checking
// it, so a failed check has still advanced. Running out of fields returns kTruncated instead of
// reading past the end.
class SplineCursor {
public:
    explicit SplineCursor(std::span<const SabFieldValue> fields) : fields_(fields) {}

    // Cannot underflow, because any() advances next_ only while it is below fields_.size().
    std::size_t remaining() const { return fields_.size() - next_; }

    Result<const SabFieldValue*> any() {
        if (next_ >= fields_.size()) return Error(kTruncated);
        return &fields_[next_++];
    }

    // A tag is a Bytes field of size exactly 1 whose tag() equals t; any other shape fails and
    // names the expected tag.
    Status tag(std::uint8_t t) {
        PW_ASSIGN_OR_RETURN(const SabFieldValue* v, any());
        const auto* b = std::get_if<field::Bytes>(v);
        if (!b || b->size != 1 || b->tag() != t) return Error(fmt::format(kExpectedTag, t));
        return Ok{};
    }

    // Exact comparison with the stored text, so case and length must both match.
    Status text(std::string_view s) {
        PW_ASSIGN_OR_RETURN(const SabFieldValue* v, any());
        const auto* t = std::get_if<field::Text>(v);
        if (!t || *t->value != s) return Error(fmt::format(kExpectedText, s));
        return Ok{};
    }

    // Integers are stored as big integers. A value that to_u64 cannot represent fails as
    // kInvalidInteger, not as a type mismatch.
    Result<std::uint64_t> integer() {
        PW_ASSIGN_OR_RETURN(const SabFieldValue* v, any());
        const auto* i = std::get_if<field::Integer>(v);
        if (!i) return Error(kExpectedInteger);
        const std::optional<std::uint64_t> u = i->value.to_u64();
        if (!u) return Error(kInvalidInteger);
        return *u;
    }

    // On a wrong value this fails with the generic unqualified-field message, which does not say
    // what was expected.
    Status integer_equal(std::uint64_t k) {
        PW_ASSIGN_OR_RETURN(std::uint64_t v, integer());
        if (v != k) return Error(kUnqualifiedField);
        return Ok{};
    }

    // A number may be stored as a Float or as an Integer; an Integer goes through its decimal
    // text, so the integer 3 reads as 3.0. NaN or infinity fails in both cases.
    Result<double> number() {
        PW_ASSIGN_OR_RETURN(const SabFieldValue* v, any());
        double d = 0;
        if (const auto* f = std::get_if<field::Float>(v)) {
            d = f->value;
        } else if (const auto* i = std::get_if<field::Integer>(v)) {
            const std::optional<double> parsed = parse_decimal_double(i->value.to_decimal());
            if (!parsed) return Error(kInvalidNumber);
            d = *parsed;
        } else {
            return Error(kExpectedNumber);
        }
        if (!std::isfinite(d)) return Error(kNonfiniteNumber);
        return d;
    }

    // Compared with !=, so scalar_equal(0.0) also accepts a stored -0.0.
    Status scalar_equal(double expected) {
        PW_ASSIGN_OR_RETURN(double v, number());
        if (v != expected) return Error(kUnqualifiedScalar);
        return Ok{};
    }

    // Flag true with 1, flag true with 0.
    Status unit_pair() {
        PW_TRY(tag(tag::kTrue));
        PW_TRY(scalar_equal(1.0));
        PW_TRY(tag(tag::kTrue));
        return scalar_equal(0.0);
    }

    // A bound is a Boolean Bytes field. False means unbounded and consumes nothing more; true must
    // be followed by a finite number. Bytes that boolean_of does not read as a Boolean fail.
    Result<std::optional<double>> bound() {
        PW_ASSIGN_OR_RETURN(const SabFieldValue* v, any());
        const auto* b = std::get_if<field::Bytes>(v);
        const std::optional<bool> present = b ? boolean_of(*b) : std::nullopt;
        if (!present) return Error(kInvalidBound);
        if (!*present) return std::optional<double>();
        PW_ASSIGN_OR_RETURN(double d, number());
        return std::optional<double>(d);
    }

    // The start and end bounds are each optional, and their order is not checked here.
    // check_bspline_curve_range or check_bspline_surface_range checks it once the kind is
    // assembled.
    Result<ParameterRange> range() {
        ParameterRange r;
        PW_ASSIGN_OR_RETURN(r.start, bound());
        PW_ASSIGN_OR_RETURN(r.end, bound());
        return r;
    }

private:
    std::span<const SabFieldValue> fields_;
    std::size_t next_ = 0;
};

// One direction's knots as read: the distinct values, the multiplicities raised to the clamped
// convention, and the pole count they imply.
struct KnotList {
    std::vector<double> knots;
    std::vector<std::uint64_t> multiplicities;
    std::uint64_t pole_count = 0;
};

// The stored end multiplicities count the end knots once less than a clamped vector.
Result<KnotList> read_spline_knots(SplineCursor& c, std::uint64_t degree, std::uint64_t n) {
    // The limits are checked before reserve so that n cannot force a large allocation. n >= 2 also
    // keeps front() and back() valid below.
    if (degree < 1 || degree > kMaxBSplineDegree || n < 2 || n > kMaxBSplineKnots) return Error(kKnotDegreeLimit);
    KnotList k;
    k.knots.reserve(n);
    k.multiplicities.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        PW_ASSIGN_OR_RETURN(double knot, c.number());
        PW_ASSIGN_OR_RETURN(std::uint64_t m, c.integer());
        k.knots.push_back(knot);
        k.multiplicities.push_back(m);
    }
    // Example: degree 3 with knots 0, 1, 2 stored with multiplicities 3, 1, 3 becomes 4, 1, 4.
    // That sums to 9, giving 9 - 3 - 1 = 5 poles.
    if (k.multiplicities.front() != degree || k.multiplicities.back() != degree) return Error(kEndpointConvention);
    k.multiplicities.front() += 1;
    k.multiplicities.back() += 1;
    std::uint64_t sum = 0;
    for (std::uint64_t m : k.multiplicities) {
        // The multiplicities are raw values from the file, so overflow is tested before each
        // addition.
        if (m > UINT64_MAX - sum) return Error(kKnotOverflow);
        sum += m;
    }
    // Keeps the subtraction below from wrapping.
    if (degree >= sum) return Error(kInvalidPoleCount);
    k.pole_count = sum - degree - 1;
    // Adds the rules this reader does not check itself: finite, strictly increasing knots,
    // interior multiplicities in 1..degree, and the expanded-length limit.
    PW_TRY(check_bspline_knots(degree, k.knots, k.multiplicities, k.pole_count));
    return k;
}

struct PoleList {
    std::vector<Vec3> poles;
    std::vector<double> weights;
};

Result<PoleList> read_spline_poles(SplineCursor& c, std::uint64_t count, bool rational) {
    if (count > kMaxBSplinePoles) return Error(kPoleLimit);
    // Divides instead of multiplying so that count times 3 or 4 cannot overflow. With 10 fields
    // left, a non-rational count of 4 fails because 10 / 3 = 3. This also bounds the reserves
    // below by the field count.
    if (c.remaining() / (rational ? 4 : 3) < count) return Error(kTruncatedPoles);
    PoleList p;
    p.poles.reserve(count);
    p.weights.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        Vec3 pole;
        PW_ASSIGN_OR_RETURN(pole.x, c.number());
        PW_ASSIGN_OR_RETURN(pole.y, c.number());
        PW_ASSIGN_OR_RETURN(pole.z, c.number());
        // Non-rational poles get weight 1.0, so weights always has as many entries as poles.
        double weight = 1.0;
        if (rational) {
            PW_ASSIGN_OR_RETURN(weight, c.number());
        }
        p.poles.push_back(pole);
        p.weights.push_back(weight);
    }
    return p;
}

// The interior knots stored again, after 0, 0 and their count.
Status check_knot_echo(SplineCursor& c, std::span<const double> knots) {
    // read_spline_knots required at least two knots, so this subtraction cannot wrap. For example,
    // knots 0, 1, 2 expect a count of 1 followed by the value 1.
    const std::uint64_t interior = knots.size() - 2;
    PW_TRY(c.integer_equal(0));
    PW_TRY(c.integer_equal(0));
    PW_TRY(c.integer_equal(interior));
    for (std::size_t i = 1; i + 1 < knots.size(); ++i) PW_TRY(c.scalar_equal(knots[i]));
    return Ok{};
}

// Leading reference, false, subtype open, the subtype name, its version and 0.
Status read_prefix(SplineCursor& c, std::string_view subtype, std::int64_t& leading) {
    PW_ASSIGN_OR_RETURN(const SabFieldValue* first, c.any());
    const auto* r = std::get_if<field::Reference>(first);
    if (!r) return Error(kInvalidPattern);
    // The leading reference is written into the caller's kind through the out parameter.
    leading = r->index;
    PW_TRY(c.tag(tag::kFalse));
    PW_TRY(c.tag(tag::kSubtypeOpen));
    PW_TRY(c.text(subtype));
    PW_TRY(c.integer_equal(kSubtypeVersion));
    return c.integer_equal(0);
}

// "nurbs" carries a weight with every pole, "nubs" none.
Result<bool> read_rational(SplineCursor& c) {
    PW_ASSIGN_OR_RETURN(const SabFieldValue* v, c.any());
    const auto* t = std::get_if<field::Text>(v);
    if (t && *t->value == "nurbs") return true;
    if (t && *t->value == "nubs") return false;
    // Any other text, or a field that is not text, fails.
    return Error(kUnqualifiedRepresentation);
}

// The rule check is tested first, so its failure is reported ahead of leftover fields. A record
// that passes has had every field consumed.
Status finish(SplineCursor& c, Status check) {
    PW_TRY(check);
    if (c.remaining() != 0) return Error(kTrailer);
    return Ok{};
}

Result<SabKind> read_curve(SplineCursor& c) {
    BSplineCurve s;
    // The steps below follow the stored layout exactly; moving or dropping one shifts every later
    // field and makes the record fail.
    PW_TRY(read_prefix(c, kCurveSubtype, s.leading));
    PW_ASSIGN_OR_RETURN(bool rational, read_rational(c));
    PW_ASSIGN_OR_RETURN(s.degree, c.integer());
    PW_TRY(c.integer_equal(0));
    PW_ASSIGN_OR_RETURN(std::uint64_t n, c.integer());
    PW_ASSIGN_OR_RETURN(KnotList k, read_spline_knots(c, s.degree, n));
    PW_ASSIGN_OR_RETURN(PoleList p, read_spline_poles(c, k.pole_count, rational));
    PW_TRY(c.scalar_equal(0.0));
    for (std::string_view word : {"null_surface", "null_surface", "nullbs", "nullbs"}) PW_TRY(c.text(word));
    PW_TRY(c.tag(tag::kFalse));
    PW_TRY(c.tag(tag::kFalse));
    PW_TRY(check_knot_echo(c, k.knots));
    PW_TRY(c.integer_equal(0));
    PW_TRY(c.unit_pair());
    PW_TRY(c.integer_equal(0));
    PW_TRY(c.integer_equal(0));
    PW_TRY(c.tag(tag::kSubtypeClose));
    PW_ASSIGN_OR_RETURN(s.range, c.range());
    // Members are moved in only after every field has been read, because check_bspline_curve_range
    // needs the whole kind.
    s.knots = std::move(k.knots);
    s.multiplicities = std::move(k.multiplicities);
    s.poles = std::move(p.poles);
    s.weights = std::move(p.weights);
    PW_TRY(finish(c, check_bspline_curve_range(s)));
    return SabKind(std::move(s));
}

Result<SabKind> read_surface(SplineCursor& c) {
    BSplineSurface s;
    PW_TRY(read_prefix(c, kSurfaceSubtype, s.leading));
    PW_ASSIGN_OR_RETURN(bool rational, read_rational(c));
    PW_ASSIGN_OR_RETURN(s.u_degree, c.integer());
    PW_ASSIGN_OR_RETURN(s.v_degree, c.integer());
    for (int i = 0; i < 4; ++i) PW_TRY(c.integer_equal(0));
    PW_ASSIGN_OR_RETURN(std::uint64_t n_u, c.integer());
    PW_ASSIGN_OR_RETURN(std::uint64_t n_v, c.integer());
    PW_ASSIGN_OR_RETURN(KnotList u, read_spline_knots(c, s.u_degree, n_u));
    PW_ASSIGN_OR_RETURN(KnotList v, read_spline_knots(c, s.v_degree, n_v));
    s.u_pole_count = u.pole_count;
    s.v_pole_count = v.pole_count;
    // Guards the product before it is used as a pole count; read_spline_poles then caps it at
    // kMaxBSplinePoles. The poles are stored as one flat list.
    if (v.pole_count != 0 && u.pole_count > UINT64_MAX / v.pole_count) return Error(kSurfacePoleOverflow);
    PW_ASSIGN_OR_RETURN(PoleList p, read_spline_poles(c, u.pole_count * v.pole_count, rational));
    PW_TRY(c.scalar_equal(0.0));
    // The u echo precedes the v echo, matching the order in which the two knot lists were read.
    PW_TRY(check_knot_echo(c, u.knots));
    PW_TRY(check_knot_echo(c, v.knots));
    PW_TRY(c.tag(tag::kFalse));
    PW_TRY(c.unit_pair());
    PW_TRY(c.unit_pair());
    PW_TRY(c.integer_equal(0));
    PW_TRY(c.tag(tag::kSubtypeClose));
    PW_ASSIGN_OR_RETURN(s.u_range, c.range());
    PW_ASSIGN_OR_RETURN(s.v_range, c.range());
    s.u_knots = std::move(u.knots);
    s.v_knots = std::move(v.knots);
    s.u_multiplicities = std::move(u.multiplicities);
    s.v_multiplicities = std::move(v.multiplicities);
    s.poles = std::move(p.poles);
    s.weights = std::move(p.weights);
    PW_TRY(finish(c, check_bspline_surface_range(s)));
    return SabKind(std::move(s));
}

// Peeks at the fourth field without a cursor, so nothing is consumed. A record too short for it,
// or with a non-text value there, does not match.
bool names_subtype(const EntityCommon& common, std::string_view subtype) {
    if (common.fields.size() <= kSubtypeField) return false;
    const auto* t = std::get_if<field::Text>(&common.fields[kSubtypeField]);
    return t && *t->value == subtype;
}

}  // namespace

SchemaOutcome read_asm_spline_surface(const EntityCommon& common, std::int64_t save_version) {
    // Another save version is NoSchema, not a failure, so other readers may still handle the
    // record.
    if (save_version != kExplicitSplineSaveVersion) return NoSchema{};
    Result<SabKind> (*read)(SplineCursor&) = nullptr;
    // Both the record type name and the subtype text must agree before a reader is chosen;
    // otherwise the result is NoSchema.
    if (common.type_name == kBSplineCurveRecord && names_subtype(common, kCurveSubtype)) read = read_curve;
    if (common.type_name == kBSplineSurfaceRecord && names_subtype(common, kSurfaceSubtype)) read = read_surface;
    if (!read) return NoSchema{};
    SplineCursor cursor(common.fields);
    Result<SabKind> kind = read(cursor);
    // A mismatch becomes a SchemaFailure that carries only the message text.
    if (!kind) return SchemaFailure{std::move(kind).take_error().text};
    return std::move(kind).value();
}

}  // namespace plenwick::sab
