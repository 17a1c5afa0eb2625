#include "support/document_builder.hpp"

#include <algorithm>

#include "base/hex.hpp"
#include "support/cfb_builder.hpp"
#include "support/property_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::testkit {

namespace {

GuidBytes clsid(std::string_view text) { return *parse_guid(text); }

std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

GuidBytes document_clsid(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::part: return clsid("4d29b490-49b2-11d0-93c3-7e0706000000");
        case DocumentKind::assembly: return clsid("e60f81e1-49b3-11d0-93c3-7e0706000000");
        case DocumentKind::drawing: return clsid("bbf9fdf1-52dc-11d0-8c04-0800090be8ec");
        case DocumentKind::presentation: return clsid("76283a80-50dd-11d3-a7e3-00c04f79d7bc");
        case DocumentKind::other: break;
    }
    return GuidBytes{};
}

Bytes database_header(const DatabaseSpec& spec) {
    ByteBuilder b;
    b.zeros(16).u32(spec.schema);
    if (spec.schema == 31) {
        b.zeros(32).u32(static_cast<std::uint32_t>(spec.name.size()));
        for (char16_t unit : spec.name) b.u16(unit);
    }
    return b.take();
}

std::vector<rse::SegmentSpec> default_segments(DocumentKind kind, const std::optional<BrepSegmentSpec>& brep) {
    auto segment = [](std::string name, std::string type, std::uint8_t seed) {
        rse::SegmentSpec s;
        s.name = std::move(name);
        s.type_name = std::move(type);
        s.segment_id = rse::guid_from_seed(seed);
        return s;
    };
    switch (kind) {
        case DocumentKind::part:
            return {brep ? brep_segment(*brep) : segment("PmBRepSegment", "PmBrepSegmentType", 0x10),
                    segment("PmDCSegment", "PmDcSegmentType", 0x30)};
        case DocumentKind::assembly:
            return {segment("AmDCSegment", "AmDcSegmentType", 0x50)};
        case DocumentKind::drawing:
            return {segment("DlDocDCSegment", "DlDocDcSegmentType", 0x70)};
        case DocumentKind::presentation:
        case DocumentKind::other:
            break;
    }
    return {};
}

std::vector<std::pair<std::string, Bytes>> property_streams(const DocumentProperties& p) {
    using namespace props;
    auto text = [](std::string_view s) { return lpwstr(widen(s)); };
    const Bytes cp1200 = code_page(1200);
    std::vector<std::pair<std::string, Bytes>> streams;
    StreamSpec summary;
    summary.sections.push_back({std::string(kSummaryInformation),
                                {{1, cp1200}, {2, text(p.title)}, {4, text(p.author)}}});
    streams.emplace_back("/\x05" "SummaryInformation", build_property_set_stream(summary).bytes);

    StreamSpec tracking;
    tracking.sections.push_back({std::string(kDesignTracking), {{1, cp1200}, {5, text(p.part_number)}}});
    streams.emplace_back("/\x05" "DesignTrackingProperties", build_property_set_stream(tracking).bytes);

    if (p.thumbnail) {
        PngSpec png;
        png.width = 8;
        png.height = 6;
        StreamSpec thumbs;
        thumbs.sections.push_back(
            {std::string(kThumbnailSet), {{1, cp1200}, {17, thumbnail_value(8, 6, build_png(png))}}});
        streams.emplace_back("/\x05" "InventorSummaryInformation", build_property_set_stream(thumbs).bytes);
    }
    return streams;
}

DocumentSpec kernel_part(std::vector<CarrierSpec> carriers, std::uint8_t major) {
    DocumentSpec spec;
    spec.brep = BrepSegmentSpec{};
    spec.brep->major = major;
    spec.brep->carriers = std::move(carriers);
    return spec;
}

Bytes build_document(const DocumentSpec& spec) {
    CfbSpec cfb;
    cfb.version = spec.cfb_version;
    cfb.root_clsid = spec.root_clsid.value_or(document_clsid(spec.kind));
    if (spec.properties) cfb.streams = property_streams(*spec.properties);
    cfb.storages.push_back("/RSeStorage");
    for (const DatabaseSpec& db : spec.databases) cfb.streams.emplace_back(db.path, database_header(db));
    if (spec.registry) {
        auto segments = spec.segments.empty() ? default_segments(spec.kind, spec.brep) : spec.segments;
        for (auto& [path, bytes] : rse::segment_database(segments)) cfb.streams.emplace_back(path, std::move(bytes));
    }
    std::erase_if(cfb.streams, [&](const auto& stream) {
        return std::ranges::find(spec.omitted_streams, stream.first) != spec.omitted_streams.end();
    });
    for (const auto& extra : spec.extra_streams) cfb.streams.push_back(extra);
    return pack_cfb(cfb);
}

}  // namespace plenwick::testkit
