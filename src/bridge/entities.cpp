/*
 * Turns decoded entity records into tarn_well.model objects. A record with no typed kind becomes a
 * bare RawEntity. A typed record goes through KindToPython, which picks the class by kind and
 * hands typed() a list of Argument values that begins with the RawEntity of the same record.
 * ArgumentToPython converts the arguments in order, and the first conversion that fails stops the
 * build with its Python error left set. One SharedStrings object is passed through every call, so
 * source-span domains become shared str objects.
 */
#include "bridge/entities.hpp"

#include <array>
#include <initializer_list>
#include <variant>

#include "base/result.hpp"
#include "bridge/values.hpp"

namespace plenwick::bridge {

namespace {

using namespace sab;

// One positional argument of a typed entity, before conversion. Every
// alternative has one Python meaning, so a field cannot reach the package
// as the wrong kind of value without a compile error here.
struct EntityIndex {
    // Kept apart from std::uint64_t so that a link to another record becomes an EntityRef, not a
    // plain int.
    std::int64_t index;
};
using Argument = std::variant<bool, std::optional<bool>, double, std::optional<double>, std::uint64_t, EntityIndex, Vec3,
                              std::optional<ParameterRange>, const std::optional<std::string>*,
                              std::span<const double>, std::span<const std::uint64_t>, std::span<const Vec3>>;

// Maps each Argument alternative to exactly one converter; every result is a new reference, or
// null with the error set.
struct ArgumentToPython {
    py::Ref operator()(bool v) const { return bool_to_python(v); }
    // An absent Boolean becomes None, not False.
    py::Ref operator()(const std::optional<bool>& v) const { return v ? bool_to_python(*v) : none_to_python(); }
    py::Ref operator()(double v) const { return float_to_python(v); }
    py::Ref operator()(const std::optional<double>& v) const { return optional_float_to_python(v); }
    py::Ref operator()(std::uint64_t v) const { return u64_to_python(v); }
    py::Ref operator()(EntityIndex r) const { return entity_ref_to_python(r.index); }
    py::Ref operator()(const Vec3& v) const { return vec3_to_python(v); }
    py::Ref operator()(const std::optional<ParameterRange>& r) const { return parameter_range_to_python(r); }
    // The text is held by pointer, so the record it points into must outlive the argument list.
    py::Ref operator()(const std::optional<std::string>* t) const { return optional_text_to_python(*t); }
    py::Ref operator()(std::span<const double> v) const { return floats_to_python(v); }
    py::Ref operator()(std::span<const std::uint64_t> v) const { return u64s_to_python(v); }
    py::Ref operator()(std::span<const Vec3> v) const { return vec3s_to_python(v); }
};

// Marks a stored index as a link, so that for example ref(k.lump) becomes EntityRef(index).
constexpr EntityIndex ref(std::int64_t index) { return {index}; }

// The longest argument list, BSplineSurfaceEntity's.
constexpr std::size_t kMaxArguments = 16;

// The typed object: the record's RawEntity, then the listed arguments in
// order. The first failure stops; what was built so far is released.
py::Ref typed(const char* class_name, const EntityCommon& record, SharedStrings& strings,
              std::initializer_list<Argument> rest) {
    // The RawEntity takes one slot, so at most 15 listed arguments fit; BSplineSurface uses all
    // 15.
    if (rest.size() >= kMaxArguments) internal_fault("bridge: entity argument list too long");
    std::array<py::Ref, kMaxArguments> arguments;
    std::size_t count = 0;
    arguments[count++] = raw_entity_to_python(record, strings);
    for (const Argument& a : rest) {
        // The previous conversion is checked before the next is made, so nothing is built after a
        // failure; the last one is left to call_model_class, which refuses any null argument.
        if (!arguments[count - 1]) return {};
        arguments[count++] = std::visit(ArgumentToPython{}, a);
    }
    // For BodyEntity, count is 5: the RawEntity and four EntityRefs.
    return call_model_class(class_name, std::span(arguments.data(), count));
}

// Holds the record common to every kind and the shared string cache, so each overload needs only
// its own kind's fields.
struct KindToPython {
    const EntityCommon& r;
    SharedStrings& strings;

    // A record with no typed kind is returned as the RawEntity alone, not wrapped in another
    // class.
    py::Ref operator()(const Raw&) const { return raw_entity_to_python(r, strings); }
    py::Ref operator()(const Body& k) const {
        return typed("BodyEntity", r, strings, {ref(k.leading), ref(k.lump), ref(k.wire), ref(k.transform)});
    }
    py::Ref operator()(const Lump& k) const {
        return typed("LumpEntity", r, strings, {ref(k.leading), ref(k.next_lump), ref(k.shell), ref(k.body)});
    }
    py::Ref operator()(const Shell& k) const {
        return typed("ShellEntity", r, strings, {ref(k.leading), ref(k.next_shell), ref(k.subshell), ref(k.face),
                                        ref(k.wire), ref(k.lump)});
    }
    py::Ref operator()(const Face& k) const {
        // The stored Boolean after sidedness exists only for a double-sided face.
        return typed("FaceEntity", r, strings, {ref(k.leading), ref(k.next_face), ref(k.loop), ref(k.shell),
                                       ref(k.subshell), ref(k.surface), k.sense, k.sidedness,
                                       k.containment});
    }
    py::Ref operator()(const Loop& k) const {
        return typed("LoopEntity", r, strings, {ref(k.leading), ref(k.next_loop), ref(k.coedge), ref(k.face)});
    }
    py::Ref operator()(const Coedge& k) const {
        return typed("CoedgeEntity", r, strings, {ref(k.leading), ref(k.next_coedge), ref(k.previous_coedge),
                                         ref(k.partner_coedge), ref(k.edge), k.sense, ref(k.loop), ref(k.pcurve)});
    }
    py::Ref operator()(const Edge& k) const {
        // The stored convexity text goes by address, the one argument here that is held as a
        // pointer.
        return typed("EdgeEntity", r, strings, {ref(k.leading), ref(k.start_vertex), k.start_parameter, ref(k.end_vertex),
                                       k.end_parameter, ref(k.coedge), ref(k.curve), k.sense, &k.convexity});
    }
    py::Ref operator()(const Vertex& k) const {
        return typed("VertexEntity", r, strings, {ref(k.leading), ref(k.edge), ref(k.point)});
    }
    py::Ref operator()(const Point& k) const { return typed("PointEntity", r, strings, {ref(k.leading), k.position}); }
    py::Ref operator()(const StraightCurve& k) const {
        // The range may be None, by way of parameter_range_to_python.
        return typed("StraightCurveEntity", r, strings, {ref(k.leading), k.root_point, k.direction, k.range});
    }
    py::Ref operator()(const EllipseCurve& k) const {
        return typed("EllipseCurveEntity", r, strings, {ref(k.leading), k.center, k.normal, k.major_axis, k.ratio, k.range});
    }
    py::Ref operator()(const PlaneSurface& k) const {
        return typed("PlaneSurfaceEntity", r, strings, {ref(k.leading), k.root_point, k.normal, k.u_direction, k.reversed,
                                               k.u_range, k.v_range});
    }
    py::Ref operator()(const ConeSurface& k) const {
        return typed("ConeSurfaceEntity", r, strings, {ref(k.leading), k.center, k.normal, k.major_axis, k.ratio,
                                              k.base_range, k.sine_angle, k.cosine_angle, k.major_radius, k.u_scale,
                                              k.reversed, k.u_range, k.v_range});
    }
    py::Ref operator()(const SphereSurface& k) const {
        // The package takes the pole direction first, the reverse of the stored order.
        return typed("SphereSurfaceEntity", r, strings, {ref(k.leading), k.center, k.radius, k.pole_direction,
                                                k.origin_direction, k.reversed, k.u_range, k.v_range});
    }
    py::Ref operator()(const TorusSurface& k) const {
        return typed("TorusSurfaceEntity", r, strings, {ref(k.leading), k.center, k.normal, k.major_radius, k.minor_radius,
                                               k.origin_direction, k.reversed, k.u_range, k.v_range});
    }
    py::Ref operator()(const BSplineCurve& k) const {
        // Vectors are passed as spans over the record's own storage and become tuples only when
        // converted.
        return typed("BSplineCurveEntity", r, strings, {ref(k.leading), k.degree, std::span<const double>(k.knots),
                                               std::span<const std::uint64_t>(k.multiplicities),
                                               std::span<const Vec3>(k.poles), std::span<const double>(k.weights),
                                               k.range, k.fit_tolerance});
    }
    py::Ref operator()(const BSplineSurface& k) const {
        return typed("BSplineSurfaceEntity", r, strings,
                     {ref(k.leading), k.u_degree, k.v_degree, std::span<const double>(k.u_knots),
                      std::span<const double>(k.v_knots), std::span<const std::uint64_t>(k.u_multiplicities),
                      std::span<const std::uint64_t>(k.v_multiplicities), k.u_pole_count, k.v_pole_count,
                      std::span<const Vec3>(k.poles), std::span<const double>(k.weights), k.auxiliary_flag,
                      k.u_range, k.v_range, k.fit_tolerance});
    }
    py::Ref operator()(const Transform& k) const {
        // TransformEntity is the one kind here without a leading EntityRef: the RawEntity is
        // followed by the matrix values and four stored values.
        return typed("TransformEntity", r, strings,
                     {std::span<const double>(k.matrix), k.scale, k.rotate, k.reflect, k.shear});
    }
};

}  // namespace

// Builds RawEntity(index, type name, attribute ref, semantic id, fields tuple, SAT record or None,
// source span, raw bytes or None) in that order.
py::Ref raw_entity_to_python(const EntityCommon& r, SharedStrings& strings) {
    // The stored fields are made first, the attribute's EntityRef after them.
    py::Ref fields = tuple_to_python(std::span<const SabFieldValue>(r.fields), field_value_to_python);
    // A failed field tuple ends the call before the model class is looked up.
    if (!fields) return {};
    return call_model_class_with(
        "RawEntity", [&] { return u64_to_python(r.index); }, [&] { return text_to_python(r.type_name); },
        [&] { return entity_ref_to_python(r.attribute); }, [&] { return optional_int_to_python(r.semantic_id); },
        [&] { return std::move(fields); },
        [&] { return r.sat_record ? sat_record_to_python(*r.sat_record) : none_to_python(); },
        [&] { return source_span_to_python(r.source_span, strings); }, [&] { return optional_bytes_to_python(r.raw_bytes); });
}

// visit_kind picks the KindToPython overload for the entity's kind, and the record's common part
// goes along with it.
py::Ref entity_to_python(const SabEntity& entity, SharedStrings& strings) {
    return visit_kind(KindToPython{entity.common, strings}, entity.kind);
}

}  // namespace plenwick::bridge
