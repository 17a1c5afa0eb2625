/*
 * Reads named fields of a decoded record as checked values, and maps stored points and
 * reference-table entries into placed or byte-exact form. Each field lookup first finds the single
 * field of that name, then checks its variant type and size, so a missing name, a repeated name
 * and a wrong shape each give their own error text. The transform helpers apply the upper three
 * rows of a placement with a fixed rounding order. A reference entry is cut from a table whose
 * count times width must equal its byte size, and its source span is narrowed to those same bytes.
 */
#include "drawing/display_fields.hpp"
#include "drawing/field_readers.hpp"

#include <cmath>

namespace plenwick::drawing {

namespace {
// Returns true when a + b wraps past 2^64; sum still receives the wrapped value, so callers must
// not use it after a true result.
bool add_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) { return __builtin_add_overflow(a, b, &sum); }
}  // namespace

// Scans every field even after a match so that a second field with the same name is caught; two
// fields named "text" give the duplicate error, not the first one's value.
Result<const DrawingFieldValue*> find_display_field(std::span<const DrawingField> fields, std::string_view name) {
    const DrawingFieldValue* found = nullptr;
    for (const DrawingField& f : fields) {
        if (f.name != name) continue;
        if (found) return drawing_error(kDuplicateDisplayField);
        found = &f.value;
    }
    if (!found) return drawing_error(kMissingDisplayField);
    return found;
}

Result<std::uint32_t> display_word(std::span<const DrawingField> fields, std::string_view name) {
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* value, find_display_field(fields, name));
    const auto* words = std::get_if<std::vector<std::uint32_t>>(value);
    // A list of zero or two words is refused like a value of the wrong type, so callers never get
    // a default word.
    if (!words || words->size() != 1) return drawing_error(kInvalidDisplayWord);
    return words->front();
}

Result<std::span<const double>> display_numbers(std::span<const DrawingField> fields, std::string_view name,
                                                std::uint64_t count) {
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* value, find_display_field(fields, name));
    const auto* numbers = std::get_if<std::vector<double>>(value);
    // The count must match exactly: a circle asks for 7 numbers, and a list of 8 fails. A NaN or
    // infinity anywhere in the list fails the whole field.
    if (!numbers || numbers->size() != count) return drawing_error(kInvalidDisplayNumbers);
    for (double v : *numbers)
        if (!std::isfinite(v)) return drawing_error(kInvalidDisplayNumbers);
    // The span borrows the field's own vector, so it is valid only while the record's fields are
    // alive and unchanged.
    return std::span<const double>(*numbers);
}

Result<PlacementMatrix> display_transform(std::span<const DrawingField> fields) {
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* value, find_display_field(fields, "transform_candidate"));
    const auto* transform = std::get_if<CompactTransform>(value);
    if (!transform) return drawing_error(kMissingDisplayTransform);
    // The product with the identity tests the matrix and turns -0 into +0,
    // as every other placement of the scene is made.
    return compose_placements(PlacementMatrix::identity(), PlacementMatrix{transform->values});
}

Result<DisplayPoint> transform_display_point(const PlacementMatrix& m, const DisplayPoint& p, double w) {
    DisplayPoint out{};
    for (int r = 0; r < 3; ++r) {
        // Products rounded one by one and summed left to right, never fused.
        volatile double px = m.at(r, 0) * p[0];
        volatile double py = m.at(r, 1) * p[1];
        volatile double pz = m.at(r, 2) * p[2];
        volatile double pw = m.at(r, 3) * w;
        // Example: row (2, 0, 0, 5) applied to point (1, 1, 1) gives px = 2, py = 0, pz = 0 and pw
        // = 5, so the result is 7 with w = 1. With w = 0 the translation column drops out and the
        // result is 2.
        out[r] = ((px + py) + pz) + pw;
        // Finite inputs can still overflow to infinity in the products or the sum, and that fails
        // the whole point.
        if (!std::isfinite(out[r])) return drawing_error(kDisplayTransformOverflow);
    }
    return out;
}

Result<std::vector<DisplayPoint>> transform_stored_points(const PlacementMatrix& m, std::span<const float> values,
                                                          std::size_t group) {
    std::vector<DisplayPoint> points;
    // A group smaller than three cannot hold x, y and z, so it yields an empty list rather than an
    // error.
    if (group < 3) return points;
    points.reserve(values.size() / group);
    // The test i + group <= size stops before a partial tail: 7 values in groups of 3 give two
    // points, and the seventh value is ignored.
    for (std::size_t i = 0; i + group <= values.size(); i += group) {
        DisplayPoint p{values[i], values[i + 1], values[i + 2]};
        PW_ASSIGN_OR_RETURN(DisplayPoint t, transform_display_point(m, p, 1.0));
        points.push_back(t);
    }
    return points;
}

Result<std::uint64_t> local_display_reference_index(std::uint32_t tag) {
    // Example: tag 0x80000003 gives index 2, tag 0x80000000 gives the zero-reference error, and
    // any tag with bit 31 clear is refused.
    if ((tag & 0x80000000u) == 0) return drawing_error(kUnsupportedLocalTag);
    const std::uint32_t n = tag & 0x7fffffffu;
    if (n == 0) return drawing_error(kZeroTaggedReference);
    return std::uint64_t{n} - 1;
}

Result<DisplayReferenceEntry> read_display_reference_entry(std::span<const MetaSectionEntry> tables,
                                                           std::uint8_t kind, std::uint64_t index,
                                                           std::uint64_t width) {
    const MetaSectionEntry* table = nullptr;
    for (const MetaSectionEntry& t : tables) {
        if (t.tag != kind) continue;
        if (table) return drawing_error(kInvalidReferenceEntry);
        table = &t;
    }
    if (!table) return drawing_error(kMissingReferenceTable);
    std::uint64_t total = 0;
    // The table must hold exactly count entries of width bytes. With count 4 and width 12 it must
    // be 48 bytes long, and index 4 is already out of range.
    if (index >= table->count || __builtin_mul_overflow(table->count, width, &total) || total != table->bytes.size())
        return drawing_error(kInvalidReferenceEntry);
    const std::uint64_t offset = index * width;  // below total, cannot overflow
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // start and end are positions in the source, not in table->bytes, and end must stay within the
    // table's recorded source span.
    if (add_overflows(table->source.start_offset, offset, start)) return drawing_error(kReferenceSourceOverflow);
    if (add_overflows(start, width, end) || end > table->source.end_offset) return drawing_error(kReferenceEscapesSpan);
    return DisplayReferenceEntry{ByteView(table->bytes).subspan(offset, width), table->source.narrow(start, end)};
}

}  // namespace plenwick::drawing
