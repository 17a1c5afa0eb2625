/*
 * Rebuilds a loaded part profile's graphics segment so it matches a given solid and its display.
 * First it drops some graphics-owned records: those with the 'graphics-entity' contract, planar
 * bindings, and those whose recipe has a face or edge geometry role. Exactly 227 graphics records
 * must remain. Role strings are then assigned to every face and edge so that entity, draw, binding
 * and group records can name one another. The two group records get new member lists, new records
 * are appended, and a cylinder binding class is registered when any face is cylindrical.
 */
#include "write/part/graphics_records.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "storage/rse/bulk_stream.hpp"
#include "write/profile/part_profile.hpp"

namespace plenwick::write {
namespace {

constexpr std::string_view kGraphics = "PmGraphicsSegment";
constexpr std::string_view kEntityClass = "5194e9a3-11d2-289b-6000-6ab72c39cdb0";
constexpr std::string_view kFaceDrawClass = "a79eacd2-11d1-c281-6000-a38ab46bceb0";
constexpr std::string_view kEdgeDrawClass = "a79eaccb-11d1-c281-6000-a38ab46bceb0";
constexpr std::string_view kGroupClass = "a79eaccf-11d1-c281-6000-a38ab46bceb0";
constexpr std::string_view kFaceGroupRole = "a79eaccf-11d1-c281-6000-a38ab46bceb0/key:4";
constexpr std::string_view kEdgeGroupRole = "a79eaccf-11d1-c281-6000-a38ab46bceb0/key:5";
constexpr std::string_view kPlanarBindingClass = "37db9d1e-11d4-38af-6000-b1b7b035f1b0";
constexpr std::string_view kCylinderBindingClass = "03e3d90b-4d6e-2fcd-5b14-79b35304793b";
constexpr std::string_view kFeatureGroupRole = "0de8e459-4c26-c35a-3711-178d7c4b9b01/key:60";
constexpr std::string_view kFeatureGroupClass = "0de8e459-4c26-c35a-3711-178d7c4b9b01";
constexpr std::string_view kBindingSuffix = "/primitive_header_word_unknown_2";
// Number of graphics records that must survive removal; any other count fails with "invariant
// Graphics census differs" before anything is appended.
constexpr std::size_t kKeptGraphicsRecords = 227;
// With N faces plus edges, entity i gets key 202 + i and its draw gets key 202 + N + i. For
// example, 6 faces and 12 edges give entity keys 202..219 and draw keys 220..237.
constexpr std::uint64_t kFirstEntityKey = 202;
// Display bounds, vertices, points and cylinder centres are in millimetres but are stored in
// centimetres, so 25 mm is written as 2.5.
constexpr double kMillimetresPerCentimetre = 10.0;

// Non-negative integers are held unsigned, as the JSON reader holds them.
ProfileValue fixed(std::string name, std::string_view kind, ProfileValue value) {
    // A negative integer stays signed; for example, 16 becomes uint64 16 while -1 is left as
    // int64.
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0)
        value = ProfileValue(value.get<std::uint64_t>());
    return ProfileValue{{"name", std::move(name)}, {"kind", kind}, {"policy", "fixed"}, {"value", std::move(value)}};
}

// Carries no value, only the 'assigned_key' policy; entity and draw records place it right after
// header_state.
ProfileValue assigned_key() {
    return ProfileValue{{"name", "assigned_key"}, {"kind", "u16"}, {"policy", "assigned_key"}};
}

// A u32 field that names another record by role and class rather than holding a value. Callers
// choose 'local_bare' or 'local_qualified' as the namespace.
ProfileValue local(std::string name, std::string_view namespace_text, std::string_view target_role,
                   std::string_view target_class) {
    return ProfileValue{{"name", std::move(name)},     {"kind", "u32"},
                        {"policy", "local_reference"}, {"namespace", namespace_text},
                        {"target_role", target_role},  {"target_class", target_class}};
}

// The four words before a list: marker, count, capacity (the count) and the list's framing word.
void list_header(ProfileValue::array_t& fields, std::string_view group, std::uint64_t count, std::uint64_t framing) {
    // For example, list_header(fields, "lod", 2, 16) appends lod_0..lod_3 holding the marker, 2, 2
    // and 16.
    const std::uint64_t words[4] = {rse::kCountedListMarker, count, count, framing};
    for (int k = 0; k < 4; ++k) fields.push_back(fixed(fmt::format("{}_{}", group, k), "u32", words[k]));
}

// Entity and draw records pass keyed = true and carry an assigned_key field. Bindings pass false
// and have no key field.
ProfileValue record(std::string role, std::string_view cls, bool keyed, ProfileValue::array_t fields) {
    ProfileValue recipe = ProfileValue::object();
    recipe["fields"] = std::move(fields);
    return ProfileValue{{"owner", kGraphics},  {"role", std::move(role)}, {"class", cls},
                        {"generation_contract", "graphics-fixed"}, {"keyed", keyed}, {"recipe", std::move(recipe)}};
}

// Predicate for remove_if. Records not owned by the graphics segment are always kept.
bool removed(const ProfileValue& r) {
    const ProfileValue* owner = profile_member(r, "owner");
    if (!owner || *owner != kGraphics) return false;
    const ProfileValue* contract = profile_member(r, "generation_contract");
    if (contract && *contract == "graphics-entity") return true;
    const ProfileValue* cls = profile_member(r, "class");
    if (cls && *cls == kPlanarBindingClass) return true;
    const ProfileValue* recipe = profile_member(r, "recipe");
    const ProfileValue* role = recipe ? profile_member(*recipe, "geometry_role") : nullptr;
    const ProfileValue* domain = role ? profile_member(*role, "domain") : nullptr;
    return domain && (*domain == "face" || *domain == "edge");
}

bool is_cylinder(const Face& f) { return std::holds_alternative<Cylinder>(f.surface); }

// Index i counts faces first, so edge j of the solid is i = faces + j. A cylinder face or an
// ellipse edge adds 0x1000000 to its base word.
std::uint64_t primitive_kind(const Solid& solid, std::size_t i) {
    const std::size_t faces = solid.faces.size();
    if (i < faces) return 0x45400000u + (is_cylinder(solid.faces[i]) ? 0x1000000u : 0u);
    const bool ellipse = std::holds_alternative<Ellipse>(solid.edges[i - faces].curve);
    return 0x51000000u + (ellipse ? 0x1000000u : 0u);
}

// Appends bounds_cm_0..5, each bound converted from mm to cm.
void append_bounds(ProfileValue::array_t& fields, const Bounds& bounds_mm) {
    for (int k = 0; k < 6; ++k)
        fields.push_back(fixed(fmt::format("bounds_cm_{}", k), "f64", bounds_mm[k] / kMillimetresPerCentimetre));
}

// Flattens N-component tuples into one field per component, with a running suffix, dividing each
// component by its own divisor. For example, two vertices with divisors of 10 give
// vertices_0..vertices_5.
template <std::size_t N>
void append_numbers(ProfileValue::array_t& fields, std::string_view group, std::string_view kind,
                    const std::vector<std::array<double, N>>& values, std::array<double, N> divisors) {
    std::size_t n = 0;
    for (const auto& v : values)
        for (std::size_t k = 0; k < N; ++k)
            fields.push_back(fixed(fmt::format("{}_{}", group, n++), kind, v[k] / divisors[k]));
}

// Role strings by combined index, faces first and then edges. They are built once, so every record
// that references an entity or draw uses the identical string.
struct Roles {
    std::vector<std::string> entity;
    std::vector<std::string> draw;
};

// A face entity references its binding record by the entity role plus kBindingSuffix, with the
// cylinder or planar class. An edge entity stores 0 in that slot instead. Owner points at the face
// or edge group and draw0 at the draw with the same index. entity_0 holds the 1-based index.
ProfileValue entity_record(const Solid& solid, const Display& display, const Roles& roles, std::size_t i) {
    const std::size_t faces = solid.faces.size();
    const bool face = i < faces;
    ProfileValue::array_t fields;
    fields.push_back(fixed("header_state", "u32", 0));
    fields.push_back(assigned_key());
    fields.push_back(fixed("primitive_flags_0", "u32", primitive_kind(solid, i)));
    fields.push_back(fixed("primitive_flags_1", "u32", 0));
    if (face) {
        fields.push_back(local("binding", "local_bare", roles.entity[i] + std::string(kBindingSuffix),
                               is_cylinder(solid.faces[i]) ? kCylinderBindingClass : kPlanarBindingClass));
    } else {
        fields.push_back(fixed("binding", "u32", 0));
    }
    fields.push_back(local("owner", "local_qualified", face ? kFaceGroupRole : kEdgeGroupRole, kGroupClass));
    fields.push_back(fixed("word22", "u32", 0));
    list_header(fields, "lod", 2, 16);
    fields.push_back(local("draw0", "local_qualified", roles.draw[i], face ? kFaceDrawClass : kEdgeDrawClass));
    fields.push_back(fixed("draw1", "u32", 0));
    fields.push_back(fixed("terminal", "u8", 0));
    // Indexing the display by the solid's face and edge indices relies on the display having
    // passed validate_display for this solid.
    append_bounds(fields, face ? display.faces[i].bounds_mm : display.edges[i - faces].bounds_mm);
    fields.push_back(fixed("entity_0", "u32", i + 1));
    fields.push_back(fixed("entity_1", "u32", 0));
    fields.push_back(fixed("entity_2", "u32", 0));
    return record(roles.entity[i], kEntityClass, true, std::move(fields));
}

// Unkeyed binding for face i: it points back at the face's entity, has a one-member list and
// references the feature group. A cylinder then appends its centre in cm and its axis unscaled; a
// planar binding ends at the zero byte.
ProfileValue binding_record(const Face& face, const Roles& roles, std::size_t i) {
    ProfileValue::array_t fields;
    fields.push_back(local("draw", "local_qualified", roles.entity[i], kEntityClass));
    const std::uint64_t members[4] = {rse::kCountedListMarker, 1, 1, 268435456};
    for (int k = 0; k < 4; ++k) fields.push_back(fixed(fmt::format("members_{}", k), "u32", members[k]));
    fields.push_back(local("feature", "local_bare", kFeatureGroupRole, kFeatureGroupClass));
    fields.push_back(fixed("binding_tail_0", "u32", 4294967295u));
    fields.push_back(fixed("binding_tail_1", "u32", 0));
    fields.push_back(fixed("zero", "u8", 0));
    if (const auto* cylinder = std::get_if<Cylinder>(&face.surface)) {
        for (int k = 0; k < 3; ++k)
            fields.push_back(fixed(fmt::format("origin_cm_{}", k), "f64", cylinder->center[k] / kMillimetresPerCentimetre));
        for (int k = 0; k < 3; ++k) fields.push_back(fixed(fmt::format("axis_{}", k), "f64", cylinder->axis[k]));
    }
    // This role equals the one entity_record builds for the face's binding field, which is how the
    // two records link.
    return record(roles.entity[i] + std::string(kBindingSuffix),
                  is_cylinder(face) ? kCylinderBindingClass : kPlanarBindingClass, false, std::move(fields));
}

// A face draw holds its mesh as four headed lists (vertices, indices, normals, uv) followed by a
// fixed tail. An edge draw holds only its polyline points and a terminal byte.
ProfileValue draw_record(const Solid& solid, const Display& display, const Roles& roles, std::size_t i) {
    const std::size_t faces = solid.faces.size();
    const bool face = i < faces;
    ProfileValue::array_t fields;
    fields.push_back(fixed("header_state", "u32", 0));
    fields.push_back(assigned_key());
    for (int k = 0; k < 3; ++k) fields.push_back(fixed(fmt::format("primitive_flags_{}", k), "u32", 0));
    fields.push_back(local("primitive_owner", "local_qualified", roles.entity[i], kEntityClass));
    fields.push_back(fixed("primitive_word22", "u32", 0));
    constexpr double mm = kMillimetresPerCentimetre;
    if (face) {
        const FaceDisplay& d = display.faces[i];
        const std::uint64_t v = d.vertices_mm.size();
        const std::uint64_t t = d.triangles.size();
        // Per vertex: 3 coordinates, 3 normals and 2 uv values. Per triangle: 3 indices. Plus list
        // headers and the tail.
        fields.reserve(fields.size() + 8 * v + 3 * t + 24);
        list_header(fields, "vertices_header", v, 278);
        append_numbers<3>(fields, "vertices", "f32", d.vertices_mm, {mm, mm, mm});
        // The index list counts indices, not triangles, so 4 triangles give a count of 12.
        list_header(fields, "indices_header", 3 * t, 8);
        std::size_t n = 0;
        for (const Triangle& tri : d.triangles)
            for (std::uint32_t index : tri) fields.push_back(fixed(fmt::format("indices_{}", n++), "u32", index));
        list_header(fields, "normals_header", v, 279);
        append_numbers<3>(fields, "normals", "f32", d.normals, {1, 1, 1});
        list_header(fields, "uv_header", v, 296);
        // u is an angle on a cylinder and stays unscaled there.
        append_numbers<2>(fields, "uv", "f32", d.uv, {is_cylinder(solid.faces[i]) ? 1.0 : mm, mm});
        const std::uint64_t tail[3] = {259, rse::kCountedListMarker, 0};
        for (int k = 0; k < 3; ++k) fields.push_back(fixed(fmt::format("mesh_tail_{}", k), "u32", tail[k]));
        fields.push_back(fixed("mesh_range_0", "f32", -0.1));
        fields.push_back(fixed("mesh_range_1", "f32", 0.1));
        return record(roles.draw[i], kFaceDrawClass, true, std::move(fields));
    }
    const EdgeDisplay& d = display.edges[i - faces];
    const std::uint64_t p = d.points_mm.size();
    // The edge path reserves 3 fields per point, plus its header and terminal byte.
    fields.reserve(fields.size() + 3 * p + 5);
    list_header(fields, "coordinates_header", p, 278);
    append_numbers<3>(fields, "coordinates", "f32", d.points_mm, {mm, mm, mm});
    fields.push_back(fixed("terminal", "u8", 0));
    return record(roles.draw[i], kEdgeDrawClass, true, std::move(fields));
}

// Replaces a group's member list. The field named draw_members_marker and everything after it are
// erased, then a list header, one qualified entity reference per member and a terminal byte are
// appended. Fails without changing anything if the recipe fields or the marker are absent.
Status rewrite_group(ProfileValue& group, const std::vector<std::string>& members) {
    ProfileValue* recipe = group.is_object() && group.contains("recipe") ? &group["recipe"] : nullptr;
    if (!recipe || !recipe->is_object() || !recipe->contains("fields") || !(*recipe)["fields"].is_array())
        return Error("group fields absent");
    auto& fields = (*recipe)["fields"].get_ref<ProfileValue::array_t&>();
    auto marker = std::find_if(fields.begin(), fields.end(), [](const ProfileValue& f) {
        const ProfileValue* name = profile_member(f, "name");
        return name && *name == "draw_members_marker";
    });
    if (marker == fields.end()) return Error("group members absent");
    fields.erase(marker, fields.end());
    fields.reserve(fields.size() + 5 + members.size());
    list_header(fields, "draw_members", members.size(), 16);
    for (std::size_t k = 0; k < members.size(); ++k)
        fields.push_back(local(fmt::format("member_{}", k), "local_qualified", members[k], kEntityClass));
    fields.push_back(fixed("terminal", "u8", 0));
    return Ok{};
}

// Adds the cylinder binding class to the first owner named like the graphics segment and then
// stops; if there is no such owner, nothing changes. The new class takes the next index (the
// current class count), stores the cylinder count in word3, depends on the planar binding class
// and is appended to dependency_order.
void add_cylinder_class(ProfileValue& profile, std::uint64_t cylinders) {
    for (ProfileValue& owner : profile["owners"]) {
        if (!owner.is_object() || owner.value("name", "") != kGraphics) continue;
        ProfileValue& classes = owner["classes"];
        ProfileValue entry{{"index", std::uint64_t{classes.size()}},
                           {"guid", kCylinderBindingClass},
                           {"word0", std::uint64_t{0}},
                           {"word2", std::uint64_t{0}},
                           {"word3", cylinders},
                           {"dependency_count", std::uint64_t{1}},
                           {"dependencies", ProfileValue::array({kPlanarBindingClass})}};
        classes.push_back(std::move(entry));
        owner["dependency_order"].push_back(kCylinderBindingClass);
        return;
    }
}

}  // namespace

// The steps run in order: remove, check the census, assign roles, rewrite the groups, build the
// records, append them. Any failing step returns its error instead of a profile.
Result<ProfileValue> rewrite_part_graphics(ProfileValue profile, const Solid& solid, const Display& display) {
    if (!profile.is_object() || !profile.contains("records") || !profile["records"].is_array())
        return Error("profile records absent");
    auto& records = profile["records"].get_ref<ProfileValue::array_t&>();
    // Removal runs before the census, so only the kept records are counted.
    records.erase(std::remove_if(records.begin(), records.end(), removed), records.end());
    const auto kept = std::count_if(records.begin(), records.end(), [](const ProfileValue& r) {
        const ProfileValue* owner = profile_member(r, "owner");
        return owner && *owner == kGraphics;
    });
    if (static_cast<std::size_t>(kept) != kKeptGraphicsRecords) return Error("invariant Graphics census differs");

    const std::size_t faces = solid.faces.size();
    const std::size_t total = faces + solid.edges.size();
    Roles roles;
    // Faces take indices 0..faces-1 and edge j takes faces + j, matching the solid's own order.
    for (std::size_t i = 0; i < total; ++i) {
        roles.entity.push_back(fmt::format("{}/key:{}", kEntityClass, kFirstEntityKey + i));
        roles.draw.push_back(
            fmt::format("{}/key:{}", i < faces ? kFaceDrawClass : kEdgeDrawClass, kFirstEntityKey + total + i));
    }
    // The face group's members are the first `faces` entity roles; the edge group's members are
    // the rest.
    const std::vector<std::string> face_members(roles.entity.begin(), roles.entity.begin() + faces);
    const std::vector<std::string> edge_members(roles.entity.begin() + faces, roles.entity.end());
    for (ProfileValue& r : records) {
        const ProfileValue* owner = profile_member(r, "owner");
        const ProfileValue* role = profile_member(r, "role");
        if (!owner || *owner != kGraphics || !role) continue;
        // A missing marker in either group aborts the whole rewrite through PW_TRY.
        if (*role == kFaceGroupRole) PW_TRY(rewrite_group(r, face_members));
        else if (*role == kEdgeGroupRole) PW_TRY(rewrite_group(r, edge_members));
    }

    ProfileValue::array_t entities, bindings, draws;
    entities.reserve(total);
    draws.reserve(total);
    bindings.reserve(faces);
    std::uint64_t cylinders = 0;
    // Records are built per index into three separate lists. Appending them afterwards puts all
    // entities first, then all bindings, then all draws.
    for (std::size_t i = 0; i < total; ++i) {
        entities.push_back(entity_record(solid, display, roles, i));
        if (i < faces) {
            bindings.push_back(binding_record(solid.faces[i], roles, i));
            cylinders += is_cylinder(solid.faces[i]) ? 1 : 0;
        }
        draws.push_back(draw_record(solid, display, roles, i));
    }
    records.reserve(records.size() + entities.size() + bindings.size() + draws.size());
    for (auto* list : {&entities, &bindings, &draws})
        for (ProfileValue& r : *list) records.push_back(std::move(r));
    // Parts with only planar faces leave the owner's class list as loaded.
    if (cylinders > 0) add_cylinder_class(profile, cylinders);
    return profile;
}

// Loads the embedded part profile and rewrites it; a load error is returned as is.
Result<ProfileValue> write_part_graphics(const Solid& solid, const Display& display) {
    PW_ASSIGN_OR_RETURN(ProfileValue profile, load_part_profile());
    return rewrite_part_graphics(std::move(profile), solid, display);
}

}  // namespace plenwick::write
