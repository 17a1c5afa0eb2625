/*
 * Finds the one font table record in the inventory's framed directory segments and turns its flat
 * field list into fonts keyed by identifier. The fields are cut into fixed-width entries, ten at
 * majors 23 and 24 and seven elsewhere, followed by one closing "font_next_id" field. Each entry
 * is checked for shape, its identifier is claimed, and then it is either counted as skipped or
 * copied into a DrawingFont. One unit of the caller's visits counter is charged per entry, plus
 * one per byte of each kept family name.
 */
#include "drawing/font_directory.hpp"

#include <array>
#include <cmath>
#include <unordered_set>

#include "storage/work_budget.hpp"
#include "drawing/field_readers.hpp"

namespace plenwick::drawing {

namespace {
// Required names, in order, at the first seven positions of every entry; the e[i] indices below
// follow this order.
constexpr std::array<std::string_view, 7> kEntryNames = {
    "font_id", "font_tag", "font_weight", "font_flags", "font_size_parameters", "font_name", "font_tail_parameters"};
constexpr std::uint16_t kSupportedFontTag = 4;

struct Candidate {
    const DrawingRecord* record;
    std::uint8_t major;
};

// Majors 23 and 24 end each entry with three flag bytes.
std::optional<std::size_t> entry_width(std::uint8_t major) {
    switch (major) {
        case 23: case 24: return 10;
        case 26: case 28: case 29: case 31: return 7;
        default: return std::nullopt;
    }
}

// A second candidate anywhere in the inventory fails the read instead of one being picked; no
// candidate gives an empty optional, not an error.
Result<std::optional<Candidate>> find_font_table(const DrawingInventory& inventory) {
    std::optional<Candidate> found;
    for (const DrawingSegment& s : inventory.segments) {
        if (s.status != SegmentStatus::framed || !entry_width(s.major) || s.kind != "DlDirectorySegmentType") continue;
        for (const DrawingRecord& r : s.records) {
            if (r.interpretation != "font_table_candidate") continue;
            if (found) return drawing_error(kAmbiguousFontDirectory);
            found = Candidate{&r, s.major};
        }
    }
    return found;
}

// Null when the field holds another variant alternative, so each test below checks presence and
// type together.
template <class T>
const T* as(const DrawingField& f) { return std::get_if<T>(&f.value); }

// Steps that refuse the whole directory; the entry's shape, before its values.
Status check_entry_shape(std::span<const DrawingField> e) {
    // Positions past the seventh exist only at majors 23 and 24, and each must be a one-byte
    // "font_tail_flag_unresolved" field.
    for (std::size_t i = kEntryNames.size(); i < e.size(); ++i)
        if (e[i].name != "font_tail_flag_unresolved" || !as<std::uint8_t>(e[i])) return drawing_error(kUnsupportedFontFlags);
    for (std::size_t i = 0; i < kEntryNames.size(); ++i)
        if (e[i].name != kEntryNames[i]) return drawing_error(kUnsupportedFontLayout);
    // Only the identifier, tag, weight, size parameters and name are type-checked here; the flags
    // field is checked later, and only for kept entries.
    if (!as<std::vector<std::uint32_t>>(e[0]) || !as<std::uint16_t>(e[1]) || !as<std::uint16_t>(e[2]) ||
        !as<std::vector<float>>(e[4]) || !as<std::string>(e[5]))
        return drawing_error(kUnsupportedFontValues);
    const auto& id = *as<std::vector<std::uint32_t>>(e[0]);
    const auto& size = *as<std::vector<float>>(e[4]);
    // The size list must hold exactly two floats, height then width factor. A non-finite height
    // refuses the directory, while a zero or negative height only causes the entry to be skipped
    // later.
    if (id.size() != 1 || size.size() != 2 || !std::isfinite(size[0])) return drawing_error(kInvalidFontSize);
    return Ok{};
}
}  // namespace

Result<FontDirectory> read_font_directory(const DrawingInventory& inventory, std::uint64_t& visits) {
    PW_ASSIGN_OR_RETURN(std::optional<Candidate> table, find_font_table(inventory));
    FontDirectory out;
    if (!table) return out;
    const std::span<const DrawingField> fields = table->record->fields;
    if (fields.empty()) return drawing_error(kEmptyFontDirectory);
    const std::optional<std::size_t> k = entry_width(table->major);
    if (!k) return drawing_error(kUnsupportedFontProfile);
    // Example: at major 23, 21 fields are two ten-field entries plus "font_next_id"; 20 or 22
    // fields fail here.
    if (fields.back().name != "font_next_id" || (fields.size() - 1) % *k != 0) return drawing_error(kUnsupportedFontFields);

    std::unordered_set<std::uint32_t> seen;
    std::uint64_t skipped = 0;
    // The "at + 1" bound stops before the trailing "font_next_id" field.
    for (std::size_t at = 0; at + 1 < fields.size(); at += *k) {
        PW_TRY(charge_work(visits, 1));
        const std::span<const DrawingField> e = fields.subspan(at, *k);
        PW_TRY(check_entry_shape(e));
        const std::uint32_t id = as<std::vector<std::uint32_t>>(e[0])->front();
        const auto& size = *as<std::vector<float>>(e[4]);
        // Skipped entries still claim their identifier.
        if (!seen.insert(id).second) return drawing_error(kDuplicateFontIdentifier);
        // The negated comparison also skips heights of zero or below; NaN never gets here because
        // check_entry_shape refused it.
        if (*as<std::uint16_t>(e[1]) != kSupportedFontTag || !(size[0] > 0)) {
            ++skipped;
            continue;
        }
        const std::string& family = *as<std::string>(e[5]);
        PW_TRY(charge_work(visits, family.size()));
        const auto* flags = as<std::uint16_t>(e[3]);
        if (!flags) return drawing_error(kInvalidFontFlags);
        // A stored factor of 0 passes and leaves width_factor unset; a negative or non-finite
        // factor fails the whole directory.
        if (!std::isfinite(size[1]) || size[1] < 0) return drawing_error(kInvalidFontWidthFactor);
        DrawingFont font;
        if (size[1] > 0) font.width_factor = size[1];
        font.family = family;
        // The span ends at the tail parameters, so the three flag bytes of majors 23 and 24 fall
        // outside it.
        font.source = table->record->source.narrow(e[0].start_offset, e[6].end_offset);
        font.height_candidate = size[0];
        font.id = id;
        font.weight_candidate = *as<std::uint16_t>(e[2]);
        font.flags = *flags;
        if (!out.fonts.emplace(id, std::move(font)).second) return drawing_error(kDuplicateFontIdentifier);
    }
    // Left unset when nothing was skipped, so a stored count is never zero.
    if (skipped > 0) out.skipped = skipped;
    return out;
}

void write_json(JsonWriter& w, const DrawingFont& font) {
    w.begin_object();
    w.field("id", font.id);
    w.field("family", font.family);
    w.field("height_candidate", font.height_candidate);
    w.field("weight_candidate", font.weight_candidate);
    w.field("width_factor", font.width_factor);
    w.field("flags", font.flags);
    w.key("source");
    write_json(w, font.source.materialize());
    w.end_object();
}

}  // namespace plenwick::drawing
