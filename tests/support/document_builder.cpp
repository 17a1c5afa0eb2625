/*
 * Assembles a whole compound-file document of one kind from a DocumentLayout. build_document
 * gathers streams in a fixed order: property sets, database headers, then the segment database. It
 * then drops the omitted paths, appends the extra streams untouched and packs the result under the
 * root class. The helpers also serve alone: document_clsid picks the root class, database_header
 * lays out one header, default_segments gives a kind's usual segments and property_streams the
 * property-set streams.
 */
#include "support/document_builder.hpp"

#include <algorithm>

#include "base/hex.hpp"
#include "inspect/document_inventory.hpp"
#include "support/cfb_builder.hpp"
#include "support/property_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::testkit {

namespace {

// Dereferences without a check, so it is only given class texts that parse.
GuidBytes clsid(std::string_view text) { return *parse_guid(text); }

// Widens byte by byte, one UTF-16 unit per char, which matches the text only for ASCII input.
std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

GuidBytes document_clsid(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::part: return clsid(inspect::kPartClsid);
        case DocumentKind::assembly: return clsid(inspect::kAssemblyClsid);
        case DocumentKind::drawing: return clsid(inspect::kDrawingClsid);
        case DocumentKind::presentation: return clsid(inspect::kPresentationClsid);
        case DocumentKind::other: break;
    }
    return GuidBytes{};
}

Bytes database_header(const DatabaseLayout& layout) {
    ByteBuilder b;
    // The schema word sits at offset 16. For schema 31 with name "Part1": 16 + 4 + 32 + 4 + 10 =
    // 66 bytes. Any other schema stops after 20 bytes.
    b.zeros(16).u32(layout.schema);
    if (layout.schema == 31) {
        b.zeros(32).u32(static_cast<std::uint32_t>(layout.name.size()));
        for (char16_t unit : layout.name) b.u16(unit);
    }
    return b.take();
}

std::vector<rse::SegmentLayout> default_segments(DocumentKind kind, const std::optional<BrepSegmentLayout>& brep) {
    auto segment = [](std::string name, std::string type, std::uint8_t seed) {
        rse::SegmentLayout s;
        s.name = std::move(name);
        s.type_name = std::move(type);
        // Each segment's id comes from a fixed seed, so the same layout always yields the same
        // ids.
        s.segment_id = rse::guid_from_seed(seed);
        return s;
    };
    switch (kind) {
        case DocumentKind::part:
            // A given brep replaces only the first, empty B-rep segment; the DC segment is always
            // added after it.
            return {brep ? brep_segment(*brep) : segment("PmBRepSegment", "PmBrepSegmentType", 0x10),
                    segment("PmDCSegment", "PmDcSegmentType", 0x30)};
        case DocumentKind::assembly:
            return {segment("AmDCSegment", "AmDcSegmentType", 0x50)};
        case DocumentKind::drawing:
            return {segment("DlDocDCSegment", "DlDocDcSegmentType", 0x70)};
        case DocumentKind::presentation:
        // Presentations and other kinds get no segments, so their segment database has none.
        case DocumentKind::other:
            break;
    }
    return {};
}

std::vector<std::pair<std::string, Bytes>> property_streams(const DocumentProperties& p) {
    using namespace props;
    auto text = [](std::string_view s) { return lpwstr(widen(s)); };
    // Code page 1200 (UTF-16LE) matches the lpwstr strings written below.
    const Bytes cp1200 = code_page(1200);
    std::vector<std::pair<std::string, Bytes>> streams;
    StreamLayout summary;
    summary.sections.push_back({std::string(kSummaryInformation),
                                {{1, cp1200}, {2, text(p.title)}, {4, text(p.author)}}});
    streams.emplace_back(std::string(kSummaryPath), build_property_set_stream(summary).bytes);

    StreamLayout tracking;
    tracking.sections.push_back({std::string(kDesignTracking), {{1, cp1200}, {5, text(p.part_number)}}});
    streams.emplace_back("/\x05" "DesignTrackingProperties", build_property_set_stream(tracking).bytes);

    if (p.thumbnail) {
        PngLayout png;
        // The 8 by 6 size is passed both to the PNG and to thumbnail_value, so the two agree.
        png.width = 8;
        png.height = 6;
        StreamLayout thumbs;
        thumbs.sections.push_back(
            {std::string(kThumbnailSet), {{1, cp1200}, {17, thumbnail_value(8, 6, build_png(png))}}});
        streams.emplace_back("/\x05" "InventorSummaryInformation", build_property_set_stream(thumbs).bytes);
    }
    return streams;
}

DocumentLayout kernel_part(std::vector<CarrierLayout> carriers, std::uint8_t major) {
    DocumentLayout layout;
    // Setting brep makes default_segments build the part's B-rep segment from these carriers; this
    // holds only while layout.segments stays empty.
    layout.brep = BrepSegmentLayout{};
    layout.brep->major = major;
    layout.brep->carriers = std::move(carriers);
    return layout;
}

Bytes build_document(const DocumentLayout& layout) {
    CfbLayout cfb;
    cfb.version = layout.cfb_version;
    cfb.root_clsid = layout.root_clsid.value_or(document_clsid(layout.kind));
    if (layout.properties) cfb.streams = property_streams(*layout.properties);
    // The RSeStorage storage is always added, even with no databases and no registry.
    cfb.storages.push_back("/RSeStorage");
    for (const DatabaseLayout& db : layout.databases) cfb.streams.emplace_back(db.path, database_header(db));
    if (layout.registry) {
        // Explicit segments replace the defaults entirely, and then layout.brep is ignored.
        auto segments = layout.segments.empty() ? default_segments(layout.kind, layout.brep) : layout.segments;
        for (auto& [path, bytes] : rse::segment_database(segments)) cfb.streams.emplace_back(path, std::move(bytes));
    }
    // Omission runs before the extras are appended. A test can therefore replace a built stream:
    // omit its path and supply its own bytes as an extra.
    std::erase_if(cfb.streams, [&](const auto& stream) {
        return std::ranges::find(layout.omitted_streams, stream.first) != layout.omitted_streams.end();
    });
    for (const auto& extra : layout.extra_streams) cfb.streams.push_back(extra);
    return pack_cfb(cfb);
}

}  // namespace plenwick::testkit
