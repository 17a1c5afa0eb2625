// The frame of fuzz_part_inventory: one mode byte, then either a whole
// document or the bytes of one component of the built framed part, which
// the target puts in place before the part is packed. Components let the
// fuzzer work on a record payload or a stream's fields without having to
// keep a compound file and a compressed body intact around them.
#pragma once

#include <cstdint>

#include "base/bytes.hpp"
#include "support/part_builder.hpp"

namespace plenwick::fuzz {

enum class PartComponent : std::uint8_t {
    document,        // the rest is the document
    dc_record,       // u8 record index, then the payload of that PmDc record
    carrier,         // the payload of the B-rep kernel carrier record
    revision_table,  // the stored revision table
    database_header, // the stored database header
    registry,        // the stored registry
    after_terminal,  // u8 segment index, then its bulk body's bytes after the terminal marker
    meta_stream,     // u8 segment index, then its stored Meta stream
    count,
};

// The framed part with the component of `input` in place, or the input
// itself for a whole document.
inline Bytes part_inventory_document(ByteView input) {
    namespace tp = testkit::part;
    if (input.empty()) return {};
    const auto component = static_cast<PartComponent>(input[0] % static_cast<std::uint8_t>(PartComponent::count));
    ByteView rest = input.subspan(1);
    if (component == PartComponent::document) return Bytes(rest.begin(), rest.end());
    std::uint8_t index = 0;
    if (component == PartComponent::dc_record || component == PartComponent::after_terminal ||
        component == PartComponent::meta_stream) {
        if (rest.empty()) return {};
        index = rest[0];
        rest = rest.subspan(1);
    }
    const Bytes bytes(rest.begin(), rest.end());
    tp::FramedPartLayout layout = tp::framed_part();
    auto& dc = layout.segments[0];
    const std::size_t segment = index % layout.segments.size();
    switch (component) {
        case PartComponent::dc_record: dc.records[index % dc.records.size()].payload = bytes; break;
        case PartComponent::carrier: layout.segments[4].records[1].payload = bytes; break;
        case PartComponent::revision_table:
            layout.revisions.reset();
            layout.document.extra_streams.emplace_back("/RSeStorage/RSeDbRevisionInfo", bytes);
            break;
        case PartComponent::database_header: tp::replace_stream(layout, "/RSeStorage/V1/RSeDb", bytes); break;
        case PartComponent::registry: tp::replace_stream(layout, "/RSeStorage/RSeSegInfo", bytes); break;
        case PartComponent::after_terminal: layout.segments[segment].after_terminal = bytes; break;
        case PartComponent::meta_stream:
            tp::replace_stream(layout, tp::segment_streams(layout.segments[segment]).meta_path, bytes);
            break;
        default: break;
    }
    return tp::build_framed_part(layout);
}

// The input that puts `bytes` in place of `component` (index for the kinds that take one).
inline Bytes part_inventory_input(PartComponent component, std::uint8_t index, ByteView bytes) {
    Bytes out{static_cast<std::uint8_t>(component)};
    if (component == PartComponent::dc_record || component == PartComponent::after_terminal ||
        component == PartComponent::meta_stream) {
        out.push_back(index);
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace plenwick::fuzz
