// The entity model of a solid: every record's common part (`EntityCommon`)
// and one kind, either `Raw` or a typed kind whose fields follow the stored
// record's order. That field order is also the order in which the model is
// handed to Python, so it must not change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/big_int.hpp"
#include "base/bytes.hpp"
#include "base/optional_box.hpp"
#include "base/shared.hpp"

namespace plenwick::sab {

struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
    bool operator==(const Vec3&) const = default;
};

// An absent bound is unbounded on that side.
struct ParameterRange {
    std::optional<double> start;
    std::optional<double> end;
    bool operator==(const ParameterRange&) const = default;
};

// Where a record lies in its source: `domain` names the byte domain of the offsets.
struct SourceSpan {
    SharedText domain;
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    bool operator==(const SourceSpan&) const = default;
};

// The values a record keeps after its attribute reference and semantic ID,
// one struct per variant of SabFieldValue.
namespace field {
struct Reference {
    std::int64_t index = -1;
    bool operator==(const Reference&) const = default;
};
// Texts are boxed: rare in a table, they would otherwise size every value.
struct CountedString {
    CountedString(std::string text = {}, std::int64_t count = 0) : text(std::move(text)), count(count) {}  // NOLINT
    Box<std::string> text;
    std::int64_t count = 0;
    bool operator==(const CountedString&) const = default;
};
struct Integer {
    BigInt value;
    bool operator==(const Integer&) const = default;
};
struct Float {
    double value = 0;
    bool operator==(const Float&) const = default;
};
struct Text {
    Text(std::string value = {}) : value(std::move(value)) {}  // NOLINT
    Box<std::string> value;
    bool operator==(const Text&) const = default;
};
// The stored bytes of a token that has no other representation (Boolean,
// position, vector, subtype marker, opaque token), tag byte first. The
// longest such token is a triple: one tag byte and three doubles.
struct Bytes {
    static constexpr std::size_t kCapacity = 25;
    std::array<std::uint8_t, kCapacity> data{};
    std::uint8_t size = 0;

    static Bytes of(ByteView bytes);  // internal fault when longer than kCapacity
    void assign(ByteView bytes);      // the same, in place
    ByteView view() const { return {data.data(), size}; }
    std::uint8_t tag() const { return size ? data[0] : 0; }
    bool operator==(const Bytes& o) const;
};

}  // namespace field

using SabFieldValue =
    std::variant<field::Reference, field::CountedString, field::Integer, field::Float, field::Text, field::Bytes>;

struct SabDiagnostic {
    std::string code;
    std::string message;
    std::optional<std::uint64_t> target;
    std::optional<SourceSpan> span;
    bool operator==(const SabDiagnostic&) const = default;
};

enum class SabContainer : std::uint8_t { Sat, Sab, AsmSab };
// "sat", "sab" or "asm_sab".
std::string_view container_name(SabContainer container);

struct SabMetadata {
    std::optional<double> units_scale;
    std::optional<double> resabs;
    std::optional<double> resnor;
    std::optional<SabContainer> container;
    std::optional<BigInt> save_version;
    std::optional<std::string> product_id;
    std::optional<std::string> kernel_version;
    std::optional<std::string> date;
    std::optional<std::string> format_label;
    bool operator==(const SabMetadata&) const = default;
};

// The description of a record read from text form; this library never fills it.
struct SatRecord {
    std::string first_text;
    std::string second_text;
    std::optional<BigInt> integer;
    std::uint64_t first_count = 0;
    std::uint64_t second_count = 0;
    bool operator==(const SatRecord&) const = default;
};

struct EntityCommon {
    std::uint64_t index = 0;           // the declared index; equals the table position in a valid model
    std::string type_name;             // the record identifier, such as "plane-surface"
    std::int64_t attribute = -1;       // attribute reference, -1 for none
    std::optional<BigInt> semantic_id; // absent only on the opaque history record
    std::vector<SabFieldValue> fields; // every value after the first two, in stored order
    OptionalBox<SatRecord> sat_record;  // held apart: no record read from binary data has one
    std::optional<SourceSpan> source_span;
    std::optional<SharedBytes> raw_bytes;  // identifier to terminator
    bool operator==(const EntityCommon&) const = default;
};

// Kinds. Every reference is a signed entity index, -1 for none; `leading` is
// the first reference of a typed record, kept and checked but given no meaning.
struct Raw {
    bool operator==(const Raw&) const = default;
};
struct Body {
    std::int64_t leading = -1, lump = -1, wire = -1, transform = -1;
    bool operator==(const Body&) const = default;
};
struct Lump {
    std::int64_t leading = -1, next_lump = -1, shell = -1, body = -1;
    bool operator==(const Lump&) const = default;
};
struct Shell {
    std::int64_t leading = -1, next_shell = -1, subshell = -1, face = -1, wire = -1, lump = -1;
    bool operator==(const Shell&) const = default;
};
struct Face {
    std::int64_t leading = -1, next_face = -1, loop = -1, shell = -1, subshell = -1, surface = -1;
    bool sense = false;
    bool sidedness = false;
    std::optional<bool> containment;  // present exactly when sidedness is true
    bool operator==(const Face&) const = default;
};
struct Loop {
    std::int64_t leading = -1, next_loop = -1, coedge = -1, face = -1;
    bool operator==(const Loop&) const = default;
};
struct Coedge {
    std::int64_t leading = -1, next_coedge = -1, previous_coedge = -1, partner_coedge = -1, edge = -1;
    bool sense = false;
    std::int64_t loop = -1;  // the owner loop
    std::int64_t pcurve = -1;
    bool operator==(const Coedge&) const = default;
};
struct Edge {
    std::int64_t leading = -1;
    std::int64_t start_vertex = -1;
    std::optional<double> start_parameter;
    std::int64_t end_vertex = -1;
    std::optional<double> end_parameter;
    std::int64_t coedge = -1;
    std::int64_t curve = -1;
    bool sense = false;
    std::optional<std::string> convexity;
    bool operator==(const Edge&) const = default;
};
struct Vertex {
    std::int64_t leading = -1, edge = -1, point = -1;
    bool operator==(const Vertex&) const = default;
};
struct Point {
    std::int64_t leading = -1;
    Vec3 position;
    bool operator==(const Point&) const = default;
};
struct StraightCurve {
    std::int64_t leading = -1;
    Vec3 root_point;
    Vec3 direction;
    std::optional<ParameterRange> range;
    bool operator==(const StraightCurve&) const = default;
};
struct EllipseCurve {
    std::int64_t leading = -1;
    Vec3 center;
    Vec3 normal;
    Vec3 major_axis;
    double ratio = 0;
    std::optional<ParameterRange> range;
    bool operator==(const EllipseCurve&) const = default;
};
struct PlaneSurface {
    std::int64_t leading = -1;
    Vec3 root_point;
    Vec3 normal;
    Vec3 u_direction;
    bool reversed = false;
    std::optional<ParameterRange> u_range;
    std::optional<ParameterRange> v_range;
    bool operator==(const PlaneSurface&) const = default;
};
struct ConeSurface {
    std::int64_t leading = -1;
    Vec3 center;
    Vec3 normal;
    Vec3 major_axis;
    double ratio = 0;
    std::optional<ParameterRange> base_range;
    double sine_angle = 0;
    double cosine_angle = 0;
    double major_radius = 0;  // not stored: the length of the major axis
    double u_scale = 0;
    bool reversed = false;
    std::optional<ParameterRange> u_range;
    std::optional<ParameterRange> v_range;
    bool operator==(const ConeSurface&) const = default;
};
struct SphereSurface {
    std::int64_t leading = -1;
    Vec3 center;
    double radius = 0;
    Vec3 origin_direction;
    Vec3 pole_direction;
    bool reversed = false;
    std::optional<ParameterRange> u_range;
    std::optional<ParameterRange> v_range;
    bool operator==(const SphereSurface&) const = default;
};
struct TorusSurface {
    std::int64_t leading = -1;
    Vec3 center;
    Vec3 normal;
    double major_radius = 0;
    double minor_radius = 0;
    Vec3 origin_direction;
    bool reversed = false;
    std::optional<ParameterRange> u_range;
    std::optional<ParameterRange> v_range;
    bool operator==(const TorusSurface&) const = default;
};
struct Transform {
    std::array<double, 12> matrix{};  // the stored numbers, in stored order
    double scale = 1;
    bool rotate = false;
    bool reflect = false;
    bool shear = false;
    bool operator==(const Transform&) const = default;
};
// Knot vectors are held as distinct values with one multiplicity each.
struct BSplineCurve {
    std::int64_t leading = -1;
    std::uint64_t degree = 0;
    std::vector<double> knots;
    std::vector<std::uint64_t> multiplicities;
    std::vector<Vec3> poles;
    std::vector<double> weights;
    std::optional<ParameterRange> range;
    double fit_tolerance = 0;
    bool operator==(const BSplineCurve&) const = default;
};
struct BSplineSurface {
    std::int64_t leading = -1;
    std::uint64_t u_degree = 0;
    std::uint64_t v_degree = 0;
    std::vector<double> u_knots;
    std::vector<double> v_knots;
    std::vector<std::uint64_t> u_multiplicities;
    std::vector<std::uint64_t> v_multiplicities;
    std::uint64_t u_pole_count = 0;
    std::uint64_t v_pole_count = 0;
    std::vector<Vec3> poles;  // in stored order
    std::vector<double> weights;
    bool auxiliary_flag = false;
    std::optional<ParameterRange> u_range;
    std::optional<ParameterRange> v_range;
    double fit_tolerance = 0;
    bool operator==(const BSplineSurface&) const = default;
};

// The larger kinds are held on the heap, so that the table's many small
// records (topology, points, lines) are not each sized for a spline surface.
// kind_if, kind_is, kind_get and visit_kind see through the box and serve
// every kind alike; std::get and std::visit see a boxed kind as its Box.
using SabKind = std::variant<Raw, Body, Lump, Shell, Face, Loop, Coedge, Edge, Vertex, Point, StraightCurve,
                             Box<EllipseCurve>, Box<PlaneSurface>, Box<ConeSurface>, Box<SphereSurface>,
                             Box<TorusSurface>, Box<Transform>, Box<BSplineCurve>, Box<BSplineSurface>>;

namespace detail {
template <class T, class Variant>
struct IsAlternative;
template <class T, class... A>
struct IsAlternative<T, std::variant<A...>> : std::bool_constant<(std::is_same_v<T, A> || ...)> {};

template <class T>
const T& unboxed(const T& value) { return value; }
template <class T>
const T& unboxed(const Box<T>& value) { return *value; }
template <class T>
T& unboxed(T& value) { return value; }
template <class T>
T& unboxed(Box<T>& value) { return *value; }
}  // namespace detail

// How SabKind holds the kind T: T itself or Box<T>.
template <class T>
using KindSlot = std::conditional_t<detail::IsAlternative<Box<T>, SabKind>::value, Box<T>, T>;

template <class T>
bool kind_is(const SabKind& kind) { return std::holds_alternative<KindSlot<T>>(kind); }
template <class T>
const T* kind_if(const SabKind& kind) {
    const auto* slot = std::get_if<KindSlot<T>>(&kind);
    return slot ? &detail::unboxed(*slot) : nullptr;
}
template <class T>
T* kind_if(SabKind& kind) {
    auto* slot = std::get_if<KindSlot<T>>(&kind);
    return slot ? &detail::unboxed(*slot) : nullptr;
}
// Throws std::bad_variant_access when the kind is another, as std::get does.
template <class T>
const T& kind_get(const SabKind& kind) { return detail::unboxed(std::get<KindSlot<T>>(kind)); }
template <class T>
T& kind_get(SabKind& kind) { return detail::unboxed(std::get<KindSlot<T>>(kind)); }
// std::visit with the kind itself, never its box.
template <class Visitor>
decltype(auto) visit_kind(Visitor&& visitor, const SabKind& kind) {
    return std::visit([&](const auto& slot) -> decltype(auto) { return visitor(detail::unboxed(slot)); }, kind);
}
template <class Visitor>
decltype(auto) visit_kind(Visitor&& visitor, SabKind& kind) {
    return std::visit([&](auto& slot) -> decltype(auto) { return visitor(detail::unboxed(slot)); }, kind);
}

struct SabEntity {
    EntityCommon common;
    SabKind kind;
    bool operator==(const SabEntity&) const = default;
};

inline const EntityCommon& common_part(const SabEntity& entity) { return entity.common; }
inline std::uint64_t declared_index(const SabEntity& entity) { return entity.common.index; }
inline bool is_raw(const SabEntity& entity) { return kind_is<Raw>(entity.kind); }

// Same length and, pair by pair, the same variant with equal content: floats by
// IEEE equality (NaN never equal, 0.0 equal to -0.0), texts and bytes byte for byte.
bool field_values_equal(std::span<const SabFieldValue> a, std::span<const SabFieldValue> b);

}  // namespace plenwick::sab
