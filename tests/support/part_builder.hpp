// Schema-31 parts whose whole segment database fits the major-31 framing
// profile: the database header, the revision table, eight major-31 segments
// (Meta 8 with zstd bodies, the major-31 bulk envelope, an index and pair
// list after the terminal marker) and, in the PmDc and B-rep segments, one
// record of every typed class with payloads laid out field by field. Tests
// take framed_part(), change one thing and build it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/struct_reader.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "support/document_builder.hpp"
#include "support/kernel_builder.hpp"
#include "support/rse_builder.hpp"

namespace plenwick::testkit::part {

// Class ids of the typed records, as GUID text.
inline constexpr std::string_view kDocumentClass = "90874d16-11d0-d1f8-0008-cabc0663dc09";
inline constexpr std::string_view kContextClass = "90874d63-11d0-d1f8-0008-cabc0663dc09";
inline constexpr std::string_view kFeatureClass = "90874d91-11d0-d1f8-0008-cabc0663dc09";
inline constexpr std::string_view kBodyClass = "90874d47-11d0-d1f8-0008-cabc0663dc09";
inline constexpr std::string_view kEndClass = "8f41fd24-11d2-6eac-0008-2aab32a3dc09";
inline constexpr std::string_view kPropertyClass = "90874d28-11d0-d1f8-0008-cabc0663dc09";
inline constexpr std::string_view kLabelBindingClass = "ae5e4082-4ecb-953c-684d-5ca55fb19926";
inline constexpr std::string_view kFeatureLabelClass = "56970dfa-11d4-2cdf-c000-9b9645df724f";
inline constexpr std::string_view kLabelClass = "2b48a42b-11d2-6458-6000-74b79b49ebb0";
inline constexpr std::string_view kGeometryClass = "cc0f7521-11d1-8027-e386-19962259017a";
inline constexpr std::string_view kCarrierClass = "f645595c-11d5-1333-1000-60a6bba647b5";
// A class no layout knows.
inline constexpr std::string_view kOpaqueClass = "0badc0de-0000-1111-2222-333344445555";

// ---- typed record payloads -------------------------------------------------

// The 26-byte common header (form A) or, with `parent`, the 30-byte form B.
struct RecordHeader {
    std::uint32_t state = 1;
    std::uint16_t id = 2;
    std::uint32_t next = 0;
    std::uint32_t flags = 3;
    std::uint32_t word_14 = 4;
    std::uint32_t context = 2;  // the context record (ordinal 1)
    std::uint32_t word_22 = 5;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> parent_sibling;
};
Bytes record_header(const RecordHeader& h);

// A reference list: marker, count and, when not empty, two words and the references.
Bytes reference_list(const std::vector<std::uint32_t>& references,
                     std::uint32_t marker = plenwick::rse::kCountedListMarker);
// A counted UTF-16 string of ASCII text.
Bytes text16(std::string_view ascii);

Bytes document_payload(std::string_view name = "Part1", std::string_view result_segment = "PmResultSegment");
// The context record; `suffix` follows the member list.
Bytes context_payload(const std::vector<std::uint32_t>& members, ByteView suffix);
// The feature record; `references` is its reference list.
Bytes feature_payload(const std::vector<std::uint32_t>& references = {6});
Bytes body_payload(std::uint32_t word_30, std::uint32_t word_34);
Bytes end_payload();
Bytes property_payload(double number, std::uint8_t boolean);
Bytes label_binding_payload(std::uint32_t label_reference);
Bytes feature_label_payload();
Bytes label_payload(std::string_view label);
Bytes geometry_payload(std::uint32_t kernel_reference, std::uint32_t schema = 44);
// The kernel carrier of schema 44 with the small solid at save version 23200.
CarrierLayout carrier_layout();

// ---- segments and documents ------------------------------------------------

struct PartRecord {
    std::string class_id;
    Bytes payload;
    rse::TrailerLayout trailer;
};

struct PartSegmentLayout {
    std::string name;
    std::string type_name;
    std::uint8_t id_seed = 0;
    std::uint8_t major = 31;
    rse::Codec meta_codec = rse::Codec::zstd;
    rse::Codec bulk_codec = rse::Codec::zstd;
    std::vector<PartRecord> records;
    Bytes after_terminal = Bytes(6, 0);  // no indices, no pairs
};

struct RevisionLayout {
    GuidBytes id{};
    std::uint32_t word = 0;
    std::uint16_t marker = 1;
    std::uint8_t selector = 0;  // when marker is 0xFFFF: 0 announces 16 bytes, 1 announces 8
};

Bytes revision_table(const std::vector<RevisionLayout>& revisions, std::uint32_t version = 3);

struct FramedPartLayout {
    DocumentLayout document;  // its segments are replaced by `segments`
    std::vector<PartSegmentLayout> segments;
    std::optional<std::vector<RevisionLayout>> revisions;  // absent: no revision table stream
};

// The PmDc segment's records, ordinals 0 to 10: document, context, feature,
// body, end, property, label binding, feature label, label, geometry, and
// one record of a class no layout knows.
std::vector<PartRecord> dc_records();
// The B-rep segment's records: geometry (ordinal 0), kernel carrier (ordinal 1).
std::vector<PartRecord> brep_records();

// The valid document: eight segments in registry order, PmDc first and the
// B-rep segment fifth, and two revisions.
FramedPartLayout framed_part();
rse::SegmentLayout segment_spec(const PartSegmentLayout& layout);
// The stored Meta and bulk streams of one segment, for tests that replace or copy them.
inline rse::SegmentStreams segment_streams(const PartSegmentLayout& layout) { return rse::segment_streams(segment_spec(layout)); }
// Replaces the built stream at `path` (or adds one).
void replace_stream(FramedPartLayout& layout, std::string path, Bytes bytes);
Bytes build_framed_part(const FramedPartLayout& layout);

}  // namespace plenwick::testkit::part
