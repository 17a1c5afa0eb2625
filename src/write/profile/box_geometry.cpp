/*
 * Supplies the numbers behind box-shaped recipe fields. Each field names a channel and a
 * component, and resolve_geometry_field takes the numbers either from one of three work axes or
 * from a workplane rectangle. The rectangle comes from the authored box model: box_corners finds
 * the eight corners of its point bounding box, workplane_extents pads that box to include the
 * origin, and workplane_numbers turns the chosen plane into corners, borders, a two-triangle mesh
 * or a label. Every result is a flat list of doubles that the field indexes into.
 */
#include "write/profile/box_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <vector>

#include "write/profile/decimal.hpp"

namespace plenwick::write {
namespace {

// Corner n takes the high value on each axis whose bit is 1. Corners 0 to 3 go around the low-z
// face and 4 to 7 sit above them, so corner 0 is the minimum and corner 6 the maximum.
constexpr std::array<std::array<int, 3>, 8> kCornerBits{{
    {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
}};

// Start and end parameters of the work axes X, Y and Z.
constexpr std::array<std::array<double, 2>, 3> kAxisParameters{{
    {0.789999998435378, 3.2100000000745057},
    {0.6849999889731406, 4.315000100433826},
    {0.579999996870756, 5.4200000001490105},
}};

// The stored axis points carry the kernel's rounding of a unit direction:
// an off-axis residue that grows with the parameter.
Corner axis_point(int axis, double p) {
    const double a = 1.0000000000000002;
    const double b = 1.0000000000000004;
    const double c = -2.220446049250313e-16;
    const double q = a / b;
    const double k = c / b;
    // The residue e is linear in p and goes into y for axis 1 and into z for axis 2. Axis 0
    // ignores it and returns the bare parameter on x.
    const double e = (p / q - 1) * k + k;
    if (axis == 0) return {p, 0, 0};
    if (axis == 1) return {p, e, 0};
    return {p, 0, e};
}

void append(std::vector<double>& out, const Corner& c) { out.insert(out.end(), c.begin(), c.end()); }

// Channel start or end gives three numbers, and line gives six with the start first. Any other
// channel leaves out empty and fails.
Result<std::vector<double>> axis_numbers(std::string_view axis_name, std::string_view channel) {
    int axis = -1;
    if (axis_name == "X") axis = 0;
    if (axis_name == "Y") axis = 1;
    if (axis_name == "Z") axis = 2;
    if (axis < 0) return Error("unknown axis");
    const Corner start = axis_point(axis, kAxisParameters[axis][0]);
    const Corner end = axis_point(axis, kAxisParameters[axis][1]);
    std::vector<double> out;
    if (channel == "start" || channel == "line") append(out, start);
    if (channel == "end" || channel == "line") append(out, end);
    if (out.empty()) return Error("unknown axis channel");
    return out;
}

Result<std::vector<double>> workplane_numbers(const sab::SabModel& model, const ProfileValue& geometry_role,
                                              std::string_view channel) {
    PW_ASSIGN_OR_RETURN(std::string_view domain, profile_text(geometry_role, "domain"));
    if (domain != "workplane") return Error("unknown geometric field domain");
    const ProfileValue* slot_value = profile_member(geometry_role, "slot");
    PW_ASSIGN_OR_RETURN(std::uint32_t slot, profile_u32(slot_value ? *slot_value : ProfileValue()));
    PW_ASSIGN_OR_RETURN(WorkplaneRectangle r, workplane_extents(model, slot));
    const double u_lo = r.low[0], v_lo = r.low[1], u_hi = r.high[0], v_hi = r.high[1];
    // The corners run (low, low), (low, high), (high, high), (high, low) in (u, v), all at zero
    // height.
    const std::array<Corner, 4> c{{{u_lo, v_lo, 0}, {u_lo, v_hi, 0}, {u_hi, v_hi, 0}, {u_hi, v_lo, 0}}};
    if (channel == "rectangle") return std::vector<double>{u_lo, v_lo, 0, u_hi, v_hi, 0};
    // The label is the (u low, v high) corner followed by the width, u high minus u low, as an x
    // offset.
    if (channel == "label") return std::vector<double>{u_lo, v_hi, 0, u_hi - u_lo, 0, 0};
    if (channel == "vertices") {
        std::vector<double> out;
        for (const Corner& corner : c) append(out, corner);
        return out;
    }
    // All four normals are +z. The indices form triangles 0-3-1 and 1-3-2, which share the
    // diagonal from corner 1 to corner 3.
    if (channel == "normals") return std::vector<double>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    if (channel == "indices") return std::vector<double>{0, 3, 1, 1, 3, 2};
    constexpr std::string_view kCorner = "corner-";
    constexpr std::string_view kBorder = "border-";
    if (channel.starts_with(kCorner)) {
        PW_ASSIGN_OR_RETURN(std::uint64_t n, parse_decimal<std::uint64_t>(channel.substr(kCorner.size())));
        if (n >= 4) return Error("unknown corner");
        std::vector<double> out;
        append(out, c[n]);
        return out;
    }
    // border-n joins corner n to the next corner, so border-3 closes the loop back to corner 0. A
    // suffix that parse_decimal rejects fails here, and so does any n of 4 or more.
    if (channel.starts_with(kBorder)) {
        PW_ASSIGN_OR_RETURN(std::uint64_t n, parse_decimal<std::uint64_t>(channel.substr(kBorder.size())));
        if (n >= 4) return Error("unknown border");
        std::vector<double> out;
        append(out, c[n]);
        append(out, c[(n + 1) % 4]);
        return out;
    }
    return Error("unknown workplane channel");
}

}  // namespace

AuthoredBox new_authored_box(const std::array<double, 3>& size, const std::array<double, 3>& origin) {
    return AuthoredBox{"Part1", "Extrusion1", "Solid1", size, origin};
}

// Collects every point entity's position and takes the per-axis minimum and maximum. It then
// requires each of the eight bounding-box corners to appear exactly among the points. A model with
// no points, or whose points do not reach all eight corners, fails.
Result<std::array<Corner, 8>> box_corners(const sab::SabModel& model) {
    std::vector<Corner> positions;
    for (const sab::SabEntity& entity : model.entities) {
        if (const auto* point = std::get_if<sab::Point>(&entity.kind))
            positions.push_back({point->position.x, point->position.y, point->position.z});
    }
    if (positions.empty()) return Error("authored box model lacks a corner");
    Corner lo = positions.front(), hi = positions.front();
    for (const Corner& p : positions) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    std::array<Corner, 8> corners{};
    for (std::size_t n = 0; n < 8; ++n) {
        Corner wanted;
        for (int a = 0; a < 3; ++a) wanted[a] = kCornerBits[n][a] ? hi[a] : lo[a];
        auto it = std::find(positions.begin(), positions.end(), wanted);
        if (it == positions.end()) return Error("authored box model lacks a corner");
        corners[n] = *it;
    }
    return corners;
}

// Extends each axis range to include 0, then pads both ends by five percent of the corner span.
// For example, x from 10 to 30 has span 20, giving lo -1 and hi 31. Slot 0 is the (y, z) plane and
// slot 2 the (x, y) plane. Slot 1 is the (x, z) plane with x negated, so its u range runs from -hi
// to -lo.
Result<WorkplaneRectangle> workplane_extents(const sab::SabModel& model, std::uint64_t slot) {
    PW_ASSIGN_OR_RETURN(auto corners, box_corners(model));
    std::array<double, 3> lo{}, hi{};
    for (int a = 0; a < 3; ++a) {
        const double m = corners[0][a];
        const double big_m = corners[6][a];
        const double span = big_m - m;
        lo[a] = std::min(m, 0.0) - 0.05 * span;
        hi[a] = std::max(big_m, 0.0) + 0.05 * span;
    }
    switch (slot) {
        case 0: return WorkplaneRectangle{{lo[1], lo[2], 0}, {hi[1], hi[2], 0}};
        case 1: return WorkplaneRectangle{{-hi[0], lo[2], 0}, {-lo[0], hi[2], 0}};
        case 2: return WorkplaneRectangle{{lo[0], lo[1], 0}, {hi[0], hi[1], 0}};
        default: return Error("unknown workplane");
    }
}

// A string axis member selects the axis numbers; otherwise the recipe's geometry_role selects
// workplane numbers from the registry's box model. The component indexes the resulting list, so
// component 4 of a line channel is the end point's y, and a component past the end fails.
Result<ProfileValue> resolve_geometry_field(const ProfileRegistry& registry, const ProfileValue& recipe,
                                            const ProfileValue& field) {
    PW_ASSIGN_OR_RETURN(std::string_view channel, profile_text(field, "channel"));
    const ProfileValue* component_value = profile_member(field, "component");
    PW_ASSIGN_OR_RETURN(std::uint32_t component, profile_u32(component_value ? *component_value : ProfileValue()));

    std::vector<double> numbers;
    const ProfileValue* axis = profile_member(recipe, "axis");
    if (axis && axis->is_string()) {
        PW_ASSIGN_OR_RETURN(numbers, axis_numbers(axis->get_ref<const std::string&>(), channel));
    } else {
        const ProfileValue* role = profile_member(recipe, "geometry_role");
        PW_ASSIGN_OR_RETURN(numbers, workplane_numbers(registry.box_model, role ? *role : ProfileValue(), channel));
    }
    if (component >= numbers.size()) return Error("missing geometry component");
    const double number = numbers[component];

    PW_ASSIGN_OR_RETURN(std::string_view kind, profile_text(field, "kind"));
    // For u32 fields, NaN becomes 0 and other values are clamped to 0 through 4294967295 and
    // truncated, so -2.5 gives 0 and 7.9 gives 7. Any other kind keeps the double, except that an
    // infinite or NaN number yields a default ProfileValue.
    if (kind == "u32") {
        if (std::isnan(number)) return ProfileValue(std::uint64_t{0});
        const double clamped = std::clamp(number, 0.0, 4294967295.0);
        return ProfileValue(static_cast<std::uint64_t>(clamped));
    }
    if (!std::isfinite(number)) return ProfileValue();
    return ProfileValue(number);
}

}  // namespace plenwick::write
