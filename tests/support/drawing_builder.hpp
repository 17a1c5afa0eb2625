// Drawing documents and drawing records laid out field by field, as stored:
// segments of the drawing segment types at majors 23 to 31 with the drawing
// bulk header and the codec of their major, and one valid payload per
// record decoder and major for the decoder tests, the inventory tests and
// the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/struct_reader.hpp"
#include "support/document_builder.hpp"
#include "support/rse_builder.hpp"

namespace plenwick::testkit::drawing {

// The 18-byte bulk header of a drawing segment: the envelope GUID and the
// header word of its major (0x0104 for the zlib majors, 0x0204 for 31).
Bytes bulk_header(std::uint8_t major);

struct DrawingRecordLayout {
    GuidBytes class_id{};
    Bytes payload;
};

// A display reference of a segment, numbered from 1 in stored order: the
// object key of the record it names in another segment.
struct DisplayReferenceLayout {
    GuidBytes target_segment{};
    std::uint32_t header_flags = 0;
    std::uint16_t object_id = 0;
};

struct DrawingSegmentLayout {
    std::string name;
    std::string type_name;
    GuidBytes segment_id{};
    std::uint8_t major = 28;
    // Type-table classes listed before those the records name (the point
    // class of polylines and triangle sets, which the samples name as type 0).
    std::vector<GuidBytes> extra_types;
    std::vector<DrawingRecordLayout> records;
    std::vector<DisplayReferenceLayout> references;
};

// The rse segment of a drawing segment: codec by major, the extra classes,
// then one type-table entry per further class in first-use order, and the
// reference tables of its display references.
rse::SegmentLayout segment_of(const DrawingSegmentLayout& layout);
// The type table that segment_of builds, as stored classes.
std::vector<GuidBytes> type_classes(const DrawingSegmentLayout& layout);

// The registry entry, Meta and bulk stream of one segment, the bulk stream
// with the drawing header of its major; tests change one piece, then
// assemble the database.
rse::SegmentStreams segment_streams(const DrawingSegmentLayout& layout);
// Registry (from the entries, in order), Meta and bulk streams.
std::vector<std::pair<std::string, Bytes>> assemble(const std::vector<rse::SegmentStreams>& segments);

// Registry, Meta and bulk streams of these segments, bulk streams with the
// drawing header of their major.
std::vector<std::pair<std::string, Bytes>> drawing_streams(const std::vector<DrawingSegmentLayout>& segments);

// A drawing document with one schema-31 database holding these segments.
DocumentLayout drawing_document(const std::vector<DrawingSegmentLayout>& segments);
DocumentLayout drawing_document(std::vector<std::pair<std::string, Bytes>> streams);
Bytes build_drawing(const std::vector<DrawingSegmentLayout>& segments);

// The class GUID of a text (36 characters); aborts on a malformed text.
GuidBytes class_guid(std::string_view text);

// The point class that polylines and triangle sets name in their type table.
GuidBytes point_class();

// A small drawing with one segment of every framed type at `major`, each
// holding records its decoders accept.
std::vector<DrawingSegmentLayout> sample_drawing(std::uint8_t major);

// A drawing of one sheet at `major`. The document's sheet list names the
// sheet definition "Sheet:1"; its sheet space (origin 0, 0, extent 42 by
// 29.7) refers back to it, binds the border group of the display list (four
// lines, a circle and an arc) and places its title block group (four lines
// and a text in the directory's one font) at (28.5, 1.5) through a child
// placement.
std::vector<DrawingSegmentLayout> sheet_drawing(std::uint8_t major);

// The sheet drawing with a saved view on its sheet: the view placement
// "VIEW1", a second child of the sheet space placed at (5, 8), binds a view
// group of the display list (a rectangle from (0, 0) to (20, 12)) and names
// `bitmap`, a saved view bitmap record stored after it in the sheet-space
// segment, as its cached picture over that same rectangle.
std::vector<DrawingSegmentLayout> saved_view_drawing(std::uint8_t major, const Bytes& bitmap);

}  // namespace plenwick::testkit::drawing
