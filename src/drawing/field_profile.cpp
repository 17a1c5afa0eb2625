#include "drawing/field_profile.hpp"

#include <algorithm>
#include <array>

namespace plenwick::drawing {

namespace {

using L = ViewBitmapLayout;

// major, name, sheet prefix, links tail, layer gap, list layout word, bitmap
// layout, open lists, font flags, empty attributes, view placement, other
// view references, view tail, any class, pre-creation context.
constexpr std::array<DrawingFieldProfile, 6> kProfiles = {{
    {23, "idw-major23-typed-fields-v1", 30, 4, 19, 0, L::marked_rgba, true, true, true, true, false, false, true, true},
    {24, "idw-major24-typed-fields-v1", 30, 4, 21, 0, L::unsupported, true, true, true, false, false, false, false, false},
    {26, "idw-major26-typed-fields-v1", 30, 8, 21, 0, L::marked_rgba, true, false, true, true, false, true, false, false},
    {28, "idw-major28-typed-fields-v1", 34, 8, 21, 16, L::marked_rgba, true, false, true, true, false, true, false, false},
    {29, "idw-major29-typed-fields-v1", 34, 8, 21, 16, L::marked_rgba, false, false, true, true, false, true, false, false},
    {31, "idw-major31-typed-fields-v1", 34, 8, 21, 16, L::bare, false, false, false, true, true, true, false, false},
}};

}  // namespace

const DrawingFieldProfile* get_drawing_field_profile(std::uint8_t major) {
    auto it = std::ranges::find(kProfiles, major, &DrawingFieldProfile::major);
    return it == kProfiles.end() ? nullptr : &*it;
}

}  // namespace plenwick::drawing
