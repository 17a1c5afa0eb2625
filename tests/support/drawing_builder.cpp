/*
 * Builds drawing documents segment by segment. segment_of turns a DrawingSegmentLayout into an rse
 * segment: a type table from type_classes, records typed by index, and reference tables.
 * segment_streams then overwrites the start of its bulk stream with the drawing header of the
 * major. assemble adds the registry, and drawing_document wraps everything as extra streams of a
 * drawing layout with its own registry off. sample_drawing gives one segment per framed type with
 * sample records; sheet_drawing and saved_view_drawing build a one-sheet drawing whose references,
 * tags and placements point at each other.
 */
#include "support/drawing_builder.hpp"

#include <algorithm>
#include <cstdlib>
#include <numbers>
#include <optional>

#include "base/hex.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/storage_name.hpp"
#include "support/drawing_records.hpp"
#include "support/testkit.hpp"

namespace plenwick::testkit::drawing {

Bytes bulk_header(std::uint8_t major) {
    ByteBuilder b;
    b.guid(plenwick::rse::kBulkEnvelopeGuid);
    // Major 31 gets the envelope codec word; every other major gets 0x0104.
    b.u16(major == 31 ? plenwick::rse::kBulkEnvelopeCodec : 0x0104);
    return b.take();
}

GuidBytes class_guid(std::string_view text) {
    auto g = parse_guid(text);
    // Class texts are fixture constants, so a malformed one stops the test binary at once.
    if (!g) std::abort();
    return *g;
}

namespace {

// Object and context revisions of every reference: equal, so a drawing
// without a revision table binds them unchecked.
GuidBytes reference_revision() { return rse::guid_from_seed(0xE0); }

// Table 10 names one table-8 entry per reference, table 8 one table-7 entry
// (target segment and context revision) per target segment.
void add_reference_tables(rse::SegmentLayout& s, const std::vector<DisplayReferenceLayout>& references) {
    // Without references the middle sections stay as rse built them.
    if (references.empty()) return;
    std::vector<GuidBytes> targets;
    ByteBuilder t10, t8, t7;
    for (const auto& r : references) {
        auto at = std::ranges::find(targets, r.target_segment);
        // Targets are deduplicated in first-use order, and table 10 stores the target's index.
        // References to A, B, A give targets [A, B] and indices 0, 1, 0.
        if (at == targets.end()) at = targets.insert(at, r.target_segment);
        t10.u16(static_cast<std::uint16_t>(at - targets.begin())).u32(r.header_flags).u16(r.object_id);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Table-8 entry i holds the shared revision, the index i of its table-7 entry and a zero
        // word; table-7 entry i holds target i with that same revision.
        t8.raw(reference_revision()).u16(static_cast<std::uint16_t>(i)).u16(0);
        t7.raw(targets[i]).raw(reference_revision());
    }
    const auto n = static_cast<std::uint32_t>(targets.size());
    // Middle indices 2, 3 and 5 are sections 7, 8 and 10. Tables 7 and 8 count distinct targets;
    // table 10 counts references.
    s.middle[2] = {n, t7.take()};  // sections 5 to 10 from index 0
    s.middle[3] = {n, t8.take()};
    s.middle[5] = {static_cast<std::uint32_t>(references.size()), t10.take()};
}

DrawingSegmentLayout drawing_segment(std::string name, std::string type, std::uint8_t seed, std::uint8_t major) {
    DrawingSegmentLayout s;
    s.name = std::move(name);
    s.type_name = std::move(type);
    s.segment_id = rse::guid_from_seed(seed);
    s.major = major;
    return s;
}

}  // namespace

GuidBytes point_class() { return class_guid("f27210c1-11d2-cda2-a000-56b6fcdbc7c9"); }

std::vector<GuidBytes> type_classes(const DrawingSegmentLayout& layout) {
    std::vector<GuidBytes> classes;
    auto add = [&](const GuidBytes& g) {
        if (std::ranges::find(classes, g) == classes.end()) classes.push_back(g);
    };
    // Extra classes first, so the point class of a segment is type 0.
    for (const auto& g : layout.extra_types) add(g);
    // Extra types [P] and records of classes X, P, X give [P, X], and record type words 1, 0, 1.
    for (const auto& r : layout.records) add(r.class_id);
    return classes;
}

rse::SegmentLayout segment_of(const DrawingSegmentLayout& layout) {
    rse::SegmentLayout s;
    s.name = layout.name;
    s.type_name = layout.type_name;
    s.segment_id = layout.segment_id;
    s.major = layout.major;
    // Only major 31 uses zstd; majors below it use zlib.
    s.codec = layout.major == 31 ? rse::Codec::zstd : rse::Codec::zlib;
    const std::vector<GuidBytes> classes = type_classes(layout);
    for (const auto& g : classes) s.type_table.push_back({g});
    for (const auto& r : layout.records) {
        rse::BulkRecordLayout rec;
        // Every record class was added by type_classes, so the search always finds it.
        rec.type_word = static_cast<std::uint32_t>(std::ranges::find(classes, r.class_id) - classes.begin());
        rec.payload = r.payload;
        s.records.push_back(std::move(rec));
    }
    add_reference_tables(s, layout.references);
    return s;
}

rse::SegmentStreams segment_streams(const DrawingSegmentLayout& layout) {
    rse::SegmentStreams s = rse::segment_streams(segment_of(layout));
    const Bytes header = bulk_header(layout.major);
    // The drawing header replaces the first bytes of the built bulk stream in place; the stream's
    // length is unchanged.
    std::copy(header.begin(), header.end(), s.bulk.begin());
    return s;
}

std::vector<std::pair<std::string, Bytes>> assemble(const std::vector<rse::SegmentStreams>& segments) {
    std::vector<std::pair<std::string, Bytes>> streams;
    std::vector<rse::RegistryEntryLayout> entries;
    for (const auto& s : segments) {
        entries.push_back(s.entry);
        streams.emplace_back(s.meta_path, s.meta);
        streams.emplace_back(s.bulk_path, s.bulk);
    }
    // Registry entries follow the order of `segments`, and the registry stream comes after all
    // Meta and bulk streams.
    streams.emplace_back(std::string(plenwick::rse::kSegmentRegistryPath), rse::registry_stream(entries));
    return streams;
}

std::vector<std::pair<std::string, Bytes>> drawing_streams(const std::vector<DrawingSegmentLayout>& segments) {
    std::vector<rse::SegmentStreams> built;
    for (const auto& layout : segments) built.push_back(segment_streams(layout));
    return assemble(built);
}

DocumentLayout drawing_document(std::vector<std::pair<std::string, Bytes>> streams) {
    DocumentLayout layout;
    layout.kind = DocumentKind::drawing;
    // One schema-31 database named Drawing1, whatever majors the segments use.
    layout.databases = {DatabaseLayout{std::string(plenwick::rse::kDatabaseHeaderPath), 31, u"Drawing1"}};
    // With the registry off, build_document adds no segment database of its own. These streams
    // travel as extras, which omitted_streams never removes.
    layout.registry = false;
    layout.extra_streams = std::move(streams);
    return layout;
}

DocumentLayout drawing_document(const std::vector<DrawingSegmentLayout>& segments) {
    return drawing_document(drawing_streams(segments));
}

Bytes build_drawing(const std::vector<DrawingSegmentLayout>& segments) {
    return build_document(drawing_document(segments));
}

std::vector<DrawingSegmentLayout> sample_drawing(std::uint8_t major) {
    using namespace records;
    auto segment = [&](std::string name, std::string type, std::uint8_t seed) {
        return drawing_segment(std::move(name), std::move(type), seed, major);
    };
    std::vector<DrawingSegmentLayout> out;
    auto doc = segment("DlDocDCSegment", "DlDocDcSegmentType", 0x70);
    doc.records.push_back(sample_record("document_sheet_list", major));
    doc.records.push_back(sample_record("sheet_segment_links", major));
    out.push_back(std::move(doc));
    auto sheet_dc = segment("DlSheetDCSegment", "DlSheetDcSegmentType", 0x80);
    sheet_dc.records.push_back(sample_record("sheet_name", major));
    out.push_back(std::move(sheet_dc));
    auto directory = segment("DlDirectorySegment", "DlDirectorySegmentType", 0x90);
    directory.records.push_back(sample_record("font_table", major));
    out.push_back(std::move(directory));
    auto app = segment("AppSegment", "AppSegmentType", 0xA0);
    app.records.push_back(sample_record("layer_definition", major));
    out.push_back(std::move(app));
    auto sm = segment("DlSheetSMSegment", "DlSheetSmSegmentType", 0xB0);
    for (std::string_view name : {"sheet_space", "sheet_placement", "local_display", "leader_display",
                                  "table_display", "stored_image", "stored_point_marker", "stored_text",
                                  "stored_line", "stored_polyline"})
        sm.records.push_back(sample_record(name, major));
    // Listing the point class as an extra type makes it type 0 of the sheet-space segment, as the
    // samples expect.
    sm.extra_types.push_back(point_class());
    out.push_back(std::move(sm));
    auto dl = segment("DlSheetDLSegment", "DlSheetDlSegmentType", 0xC0);
    for (std::string_view name : {"display_group", "stored_line", "stored_arc", "stored_circle", "display_attributes",
                                  "layer_binding", "display_color", "display_boolean", "stroke_override"})
        dl.records.push_back(sample_record(name, major));
    // A class no decoder knows, so the segment also holds a record left uninterpreted.
    dl.records.push_back({class_guid("01234567-89ab-cdef-0123-456789abcdef"), Bytes{1, 2, 3}});  // not interpreted
    out.push_back(std::move(dl));
    return out;
}

namespace {

// The one-sheet drawing, with the saved view on its sheet when a bitmap
// record is given.
std::vector<DrawingSegmentLayout> one_sheet_drawing(std::uint8_t major, const Bytes* view_bitmap) {
    using namespace records;
    auto record = [](std::string_view name, Bytes payload) {
        return DrawingRecordLayout{record_class(name), std::move(payload)};
    };
    // Display records are keyed (0x11, ordinal + 1); groups are roots.
    auto header = [](std::uint64_t ordinal, std::optional<std::uint64_t> owner) {
        // The record at ordinal 3 owned by group 0 gets id 4 and owner tag local_tag(0); a group
        // passes no owner and gets 0.
        return ObjectHeader{0x11, static_cast<std::uint16_t>(ordinal + 1), 0, owner ? local_tag(*owner) : 0};
    };
    auto tags = [](std::uint64_t first, std::uint64_t last) {
        std::vector<std::uint32_t> out;
        // Inclusive range: tags(1, 6) names ordinals 1 to 6, six tags.
        for (std::uint64_t q = first; q <= last; ++q) out.push_back(local_tag(q));
        return out;
    };
    auto rectangle = [&](DrawingSegmentLayout& s, std::uint64_t group, double x0, double y0, double x1, double y1) {
        // The first corner repeats at the end, so four edges are traced: (x0, y0) to (x1, y0) to
        // (x1, y1) to (x0, y1) and back.
        const double corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        for (int i = 0; i < 4; ++i) {
            const auto& [ax, ay] = corners[i];
            const auto& [bx, by] = corners[i + 1];
            s.records.push_back(
                record("stored_line", stored_line(header(s.records.size(), group), {ax, ay, 0, bx, by, 0})));
        }
    };

    auto doc = drawing_segment("DlDocDCSegment", "DlDocDcSegmentType", 0x70, major);
    constexpr std::uint32_t kDefinitionFlags = 0x11;
    constexpr std::uint16_t kDefinitionId = 7;
    doc.records.push_back(record("sheet_segment_links", sheet_segment_links(major, kDefinitionFlags, kDefinitionId,
                                                                            u"Sheet:1")));
    doc.records.push_back(record("document_sheet_list", document_sheet_list(major, {local_tag(0)})));

    auto directory = drawing_segment("DlDirectorySegment", "DlDirectorySegmentType", 0x90, major);
    directory.records.push_back(record("font_table", font_table(major, 4, 1.5f)));

    auto dl = drawing_segment("DlSheetDLSegment", "DlSheetDlSegmentType", 0xC0, major);
    auto add = [&](std::string_view name, auto encode) {
        // encode receives the index the record is about to take, keeping every header ordinal
        // equal to its position.
        dl.records.push_back(record(name, encode(dl.records.size())));
    };
    constexpr std::uint64_t kBorder = 0, kTitle = 7;
    add("display_group", [&](std::uint64_t q) { return display_group(major, header(q, {}), tags(1, 6), {}); });
    // A 1-unit margin inside the 42 by 29.7 sheet: 42 - 1 = 41 and 29.7 - 1 = 28.7.
    rectangle(dl, kBorder, 1, 1, 41, 28.7);
    add("stored_circle", [&](std::uint64_t q) { return stored_circle(header(q, kBorder), {14, 15, 0, 0, 0, 1, 6}); });
    add("stored_arc", [&](std::uint64_t q) {
        return stored_arc(header(q, kBorder), {14, 15, 0, 0, 0, 1, 1, 0, 0, 9, 0, std::numbers::pi});
    });
    add("display_group", [&](std::uint64_t q) { return display_group(major, header(q, {}), tags(8, 12), {}); });
    rectangle(dl, kTitle, 0, 0, 12, 4);
    add("stored_text", [&](std::uint64_t q) {
        return stored_text(header(q, kTitle), u"PLENWICK", {1, 1.5, 0, 1, 0, 0}, 1);
    });
    constexpr std::uint64_t kView = 13;
    if (view_bitmap) {
        add("display_group", [&](std::uint64_t q) { return display_group(major, header(q, {}), tags(14, 17), {}); });
        rectangle(dl, kView, 0, 0, 20, 12);
    }

    auto sm = drawing_segment("DlSheetSMSegment", "DlSheetSmSegmentType", 0xB0, major);
    // References 1 to 3: the border group, the sheet definition, the title
    // block group; 4 the view group.
    sm.references = {{dl.segment_id, 0x11, kBorder + 1}, {doc.segment_id, kDefinitionFlags, kDefinitionId},
                     {dl.segment_id, 0x11, kTitle + 1}};
    // local_tag(1) and local_tag(2) name this segment's sheet placement and view placement, at
    // ordinals 1 and 2 after the sheet space at 0.
    std::vector<std::uint32_t> placements = {local_tag(1)};
    if (view_bitmap) {
        sm.references.push_back({dl.segment_id, 0x11, kView + 1});
        placements.push_back(local_tag(2));
    }
    sm.records.push_back(
        record("sheet_space", sheet_space(major, {placements, 1, 2, compact_transform(0, 0, 0)}, {0, 0, 42, 29.7})));
    sm.records.push_back(
        record("sheet_placement", sheet_placement(major, {{}, 3, 0, compact_transform(28.5, 1.5, 0)})));
    if (view_bitmap) {
        // Reference 4, the view group, is placed at (5, 8). local_tag(3) names the bitmap record
        // pushed next at ordinal 3, over the same 20 by 12 box as the view rectangle.
        sm.records.push_back(record("view_placement", view_placement(major, {{}, 4, 0, compact_transform(5, 8, 0)},
                                                                     u"VIEW1", local_tag(3), {0, 0, 0, 20, 12, 0})));
        sm.records.push_back(record("stored_view_bitmap", *view_bitmap));
    }
    // This order (document, directory, sheet space, display list) becomes the registry order.
    return {std::move(doc), std::move(directory), std::move(sm), std::move(dl)};
}

}  // namespace

std::vector<DrawingSegmentLayout> sheet_drawing(std::uint8_t major) { return one_sheet_drawing(major, nullptr); }

std::vector<DrawingSegmentLayout> saved_view_drawing(std::uint8_t major, const Bytes& bitmap) {
    return one_sheet_drawing(major, &bitmap);
}

}  // namespace plenwick::testkit::drawing
