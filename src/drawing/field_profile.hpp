// The per-major field profile: the few numbers and switches by which the
// record layouts of the supported drawing majors differ.
#pragma once

#include <cstdint>
#include <string_view>

namespace plenwick::drawing {

enum class ViewBitmapLayout : std::uint8_t { marked_rgba = 0, bare = 1, unsupported = 2 };

struct DrawingFieldProfile {
    std::uint8_t major;
    std::string_view name;
    std::uint64_t sheet_prefix_bytes;
    std::uint64_t sheet_links_tail_bytes;
    std::uint64_t layer_gap_bytes;
    std::uint32_t list_layout_word;
    ViewBitmapLayout view_bitmap_layout;
    bool accepts_open_reference_lists;
    bool font_tail_has_flags;
    bool attribute_list_may_be_empty;
    bool view_placement_interpreted;
    bool view_has_other_references;
    bool view_has_tail;
    bool admits_any_class;
    bool checks_pre_creation_context;
};

// The profile of a supported major (23, 24, 26, 28, 29, 31), or null.
const DrawingFieldProfile* get_drawing_field_profile(std::uint8_t major);

}  // namespace plenwick::drawing
