/*
 * Writes the body bytes of the graphics segment's curve cache records. Both supported cache
 * classes store the authored box's bounds between fixed header and trailer words. The bounds are
 * read from the registry's box model and widened by kMargin on each side. The map cache also
 * begins with a reference resolved for its owner.
 */
#include "write/part/curve_caches.hpp"

#include "storage/rse/bulk_stream.hpp"
#include "write/profile/box_geometry.hpp"

namespace plenwick::write {
namespace {

constexpr std::string_view kMapCacheClass = "a94779e0-11d4-3806-6000-b1b7b035f1b0";
constexpr std::string_view kTopologyCacheClass = "6a6931dc-46c9-c8bf-6e15-388ef67547f2";
constexpr std::string_view kMapRole = "ca7163a3-11d0-d3b2-0008-bfbb21eddc09/key:2";
constexpr double kMargin = 1e-8;

void put_bounds(StructWriter& out, const std::array<double, 6>& bounds) {
    for (double v : bounds) out.f64(v);
}

}  // namespace

Result<Bytes> fill_graphics_records(const ProfileRegistry& registry, const ProfileValue& record) {
    PW_ASSIGN_OR_RETURN(std::string_view owner, profile_text(record, "owner"));
    // Role and contract must be present even though only the owner is used below; a missing text
    // fails the record.
    PW_TRY(profile_text(record, "role"));
    PW_TRY(profile_text(record, "generation_contract"));
    PW_ASSIGN_OR_RETURN(auto corners, box_corners(registry.box_model));
    // Corner 0 supplies the lower values and corner 6 the upper ones. A box spanning 0 to 10 on x
    // gives -1e-8 and 10.00000001.
    const std::array<double, 6> widened{corners[0][0] - kMargin, corners[0][1] - kMargin, corners[0][2] - kMargin,
                                        corners[6][0] + kMargin, corners[6][1] + kMargin, corners[6][2] + kMargin};
    PW_ASSIGN_OR_RETURN(std::string_view cls, profile_text(record, "class"));
    StructWriter body;
    if (cls == kMapCacheClass) {
        PW_ASSIGN_OR_RETURN(std::uint32_t reference,
                            resolve_local_reference(registry, owner, kMapRole, "local_qualified"));
        const std::array<std::uint32_t, 3> head{reference, 0, 10};
        put_u32_array(body, head);
        put_bounds(body, widened);
        const std::array<std::uint32_t, 3> tail{0, rse::kCountedListMarker, 0};
        put_u32_array(body, tail);
        return body.take();
    }
    if (cls == kTopologyCacheClass) {
        const std::array<std::uint32_t, 4> head{9, 0, rse::kCountedListMarker, 0};
        put_u32_array(body, head);
        put_bounds(body, widened);
        return body.take();
    }
    // Any other class is rejected rather than written with an empty body.
    return Error("unknown Graphics curve cache");
}

}  // namespace plenwick::write
