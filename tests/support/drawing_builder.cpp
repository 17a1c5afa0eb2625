#include "support/drawing_builder.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/hex.hpp"
#include "storage/rse/storage_name.hpp"
#include "support/drawing_records.hpp"
#include "support/testkit.hpp"

namespace plenwick::testkit::drawing {

Bytes bulk_header(std::uint8_t major) {
    ByteBuilder b;
    b.raw(hex("9ec22ba4d411e801 60002db3ee29fbb0"));
    b.u16(major == 31 ? 0x0204 : 0x0104);
    return b.take();
}

GuidBytes class_guid(std::string_view text) {
    auto g = parse_guid(text);
    if (!g) std::abort();
    return *g;
}

GuidBytes point_class() { return class_guid("f27210c1-11d2-cda2-a000-56b6fcdbc7c9"); }

std::vector<GuidBytes> type_classes(const DrawingSegmentLayout& layout) {
    std::vector<GuidBytes> classes;
    auto add = [&](const GuidBytes& g) {
        if (std::ranges::find(classes, g) == classes.end()) classes.push_back(g);
    };
    // Extra classes first, so the point class of a segment is type 0.
    for (const auto& g : layout.extra_types) add(g);
    for (const auto& r : layout.records) add(r.class_id);
    return classes;
}

rse::SegmentLayout segment_of(const DrawingSegmentLayout& layout) {
    rse::SegmentLayout s;
    s.name = layout.name;
    s.type_name = layout.type_name;
    s.segment_id = layout.segment_id;
    s.major = layout.major;
    s.codec = layout.major == 31 ? rse::Codec::zstd : rse::Codec::zlib;
    const std::vector<GuidBytes> classes = type_classes(layout);
    for (const auto& g : classes) s.type_table.push_back({g});
    for (const auto& r : layout.records) {
        rse::BulkRecordLayout rec;
        rec.type_word = static_cast<std::uint32_t>(std::ranges::find(classes, r.class_id) - classes.begin());
        rec.payload = r.payload;
        s.records.push_back(std::move(rec));
    }
    return s;
}

rse::SegmentStreams segment_streams(const DrawingSegmentLayout& layout) {
    rse::SegmentStreams s = rse::segment_streams(segment_of(layout));
    const Bytes header = bulk_header(layout.major);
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
    layout.databases = {DatabaseLayout{"/RSeStorage/V1/RSeDb", 31, u"Drawing1"}};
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
        DrawingSegmentLayout s;
        s.name = std::move(name);
        s.type_name = std::move(type);
        s.segment_id = rse::guid_from_seed(seed);
        s.major = major;
        return s;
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
    sm.extra_types.push_back(point_class());
    out.push_back(std::move(sm));
    auto dl = segment("DlSheetDLSegment", "DlSheetDlSegmentType", 0xC0);
    for (std::string_view name : {"display_group", "stored_line", "stored_arc", "stored_circle", "display_attributes",
                                  "layer_binding", "display_color", "display_boolean", "stroke_override"})
        dl.records.push_back(sample_record(name, major));
    dl.records.push_back({class_guid("01234567-89ab-cdef-0123-456789abcdef"), Bytes{1, 2, 3}});  // not interpreted
    out.push_back(std::move(dl));
    return out;
}

}  // namespace plenwick::testkit::drawing
