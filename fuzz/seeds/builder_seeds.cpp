// Seeds laid out by the fixture builders: small, valid inputs of every form
// a target reads, so the fuzzer starts past the format marks and counts.
#include "seeds/builder_seeds.hpp"

#include "solid/author/analytic_author.hpp"
#include "solid/author/box_author.hpp"
#include "solid/author/profile_write.hpp"
#include "support/analytic_solids.hpp"
#include "support/cfb_builder.hpp"
#include "support/document_builder.hpp"
#include "part_inventory_input.hpp"
#include "support/kernel_builder.hpp"
#include "support/part_builder.hpp"
#include "support/part_writer_fixtures.hpp"
#include "support/property_builder.hpp"
#include "support/rse_builder.hpp"
#include "support/sab_fixtures.hpp"
#include "support/testkit.hpp"

namespace plenwick::fuzz {

namespace {

namespace tk = testkit::rse;
using testkit::hex;

// Leaves the trailer at its defaults; callers set the trailer fields they want after the call.
tk::BulkRecordLayout record(std::uint32_t type_word, Bytes payload) {
    tk::BulkRecordLayout r;
    r.type_word = type_word;
    r.payload = std::move(payload);
    return r;
}

// Records that carry every trailer form: no trailer, properties of each
// supported type, references.
std::vector<tk::BulkRecordLayout> records() {
    // Four records in a fixed order. Both record_words_for(records()) and bulk_body(records(),
    // major) rebuild this same list, so the record words in a meta body match the records in a
    // bulk body only while this function stays deterministic.
    std::vector<tk::BulkRecordLayout> out;
    out.push_back(record(0, hex("01 02 03")));
    auto props = record(1, hex("aa bb cc dd"));
    // Each property is a name, a type number and raw value bytes. The value lengths differ by
    // type: 3, 4, 6, 10 and 8 bytes.
    props.trailer.properties = {{"p1", 1, hex("01 02 03")},        {"p3", 3, hex("01 00 00 00")},
                                {"p8", 8, hex("01 02 03 04 05 06")}, {"p11", 11, Bytes(10, 7)},
                                {"p14", 14, hex("0000 02000000 4142")}};
    // References are name and number pairs, held next to the properties in the same trailer.
    props.trailer.references = {{"ref", 5}, {"other", 9}};
    out.push_back(props);
    // This record has an empty payload and an explicit trailer flag of 0.
    auto flag0 = record(2, {});
    flag0.trailer.flag = 0;
    out.push_back(flag0);
    // Only the property count is set, to 0x80000000, and no property entries are listed, so the
    // count and the list do not agree.
    auto count_only = record(0x105, hex("ff"));
    count_only.trailer.property_count = 0x80000000u;
    out.push_back(count_only);
    return out;
}

// Each type GUID comes from the seed i*16, cut to a byte. For n = 6 the seeds are 0, 16, 32, 48,
// 64 and 80. From i = 16 on the seeds repeat, since 256 wraps to 0.
std::vector<tk::TypeRecordLayout> type_table(std::size_t n) {
    std::vector<tk::TypeRecordLayout> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back({tk::guid_from_seed(static_cast<std::uint8_t>(i * 16))});
    return out;
}

// Every segment gets the same six-entry type table and the same record list, so segments differ
// only in major, codec and the id built from seed.
tk::SegmentLayout segment(std::uint8_t major, tk::Codec codec, std::uint8_t seed) {
    tk::SegmentLayout s;
    s.segment_id = tk::guid_from_seed(seed);
    s.major = major;
    s.codec = codec;
    s.type_table = type_table(6);
    s.records = records();
    return s;
}

// Two pages, an allocator, two contexts and a terminal count, all encoded by meta6_block into the
// bytes that the meta6 target reads and that meta_body_layout can embed.
Bytes meta6() {
    tk::Meta6Layout layout;
    layout.pages = {tk::Meta6Page{2, 0, 0, 0, {}, 512}, tk::Meta6Page{1, 512, 15, 5, hex("01 fe"), 0}};
    layout.allocator = 7;
    layout.contexts = {{tk::guid_from_seed(1), 0}, {tk::guid_from_seed(2), 3}};
    layout.terminal_count = 2;
    return tk::meta6_block(layout);
}

// The record words come from the same records() list that add_streams turns into bulk bodies, and
// the type table has six entries like segment(). with_meta6 decides whether the optional meta6
// block is present, so both shapes are seeded.
tk::MetaBodyLayout meta_body_layout(bool with_meta6) {
    tk::MetaBodyLayout layout;
    layout.record_words = tk::record_words_for(records());
    layout.section2_count = 2;
    layout.section3_count = 1;
    layout.type_table = type_table(6);
    if (with_meta6) layout.meta6_block = meta6();
    layout.terminal_id = tk::guid_from_seed(9);
    return layout;
}

// Builds stand-alone seeds for the registry, meta, meta body, meta6, inflate and bulk stream
// targets.
void add_streams(SeedSink& sink) {
    tk::RegistryItemLayout item;
    item.count = 3;
    tk::RegistryEntryLayout with_items;
    with_items.items = {tk::RegistryItemLayout{}, item};
    tk::RegistryEntryLayout plain;
    plain.major = 18;
    plain.name = "AmSegment";
    // As saved documents store it: a last item count of 0, no nodes, the next entry at once.
    tk::RegistryItemLayout no_nodes;
    no_nodes.count = 0;
    tk::RegistryEntryLayout notebook;
    notebook.name = "NBNotebookSegment";
    notebook.type_name = "NotebookSegmentType";
    notebook.major = 21;
    notebook.items = {no_nodes};
    // Three registry seeds: one with no entries, one that puts the notebook entry with its
    // zero-count item before an entry with two items, and one that also passes 1 and the GUIDs
    // from seeds 3 and 4.
    sink.add("fuzz_registry", tk::registry_stream({}));
    sink.add("fuzz_registry", tk::registry_stream({notebook, with_items}));
    sink.add("fuzz_registry", tk::registry_stream({with_items, plain}, 1, {tk::guid_from_seed(3)}, {tk::guid_from_seed(4)}));

    // For each meta6 choice, the plain body goes to fuzz_meta_body. For each of the two codecs, a
    // full meta stream goes to fuzz_meta and the compressed body alone goes to fuzz_inflate. That
    // gives 4 meta seeds and 4 inflate seeds.
    for (bool m6 : {false, true}) {
        const Bytes body = tk::meta_body(meta_body_layout(m6));
        sink.add("fuzz_meta_body", body);
        for (auto codec : {tk::Codec::zlib, tk::Codec::zstd}) {
            sink.add("fuzz_meta", tk::meta_stream({}, meta_body_layout(m6), codec));
            sink.add("fuzz_inflate", tk::compress(body, codec));
        }
    }
    sink.add("fuzz_meta6", meta6());
    sink.add("fuzz_meta6", tk::meta6_block({}));

    // The record words are computed once and shared by all three majors. Each bulk frame says 6
    // types, matching the six-entry type table, and each body is also seeded zstd-compressed for
    // the inflate target.
    const auto words = tk::record_words_for(records());
    for (std::uint8_t major : {std::uint8_t{18}, std::uint8_t{19}, std::uint8_t{31}}) {
        const Bytes body = tk::bulk_body(records(), major);
        sink.add("fuzz_bulk", bulk_frame(major, 6, words, body));
        sink.add("fuzz_inflate", tk::compress(body, tk::Codec::zstd));
    }
    // Two edge cases: a major-31 frame with zero types, no record words and a four-byte body, then
    // the major-31 prefix by itself.
    sink.add("fuzz_bulk", bulk_frame(31, 0, {}, hex("ff ff ff ff")));
    sink.add("fuzz_bulk", tk::major31_prefix());
}

// Two segment databases, each packed in both compound file versions, give four files. Each file
// goes to all three document-level targets.
void add_documents(SeedSink& sink) {
    const std::vector<std::vector<tk::SegmentLayout>> databases = {
        {segment(31, tk::Codec::zstd, 0x10)},
        {segment(18, tk::Codec::zlib, 0x20), segment(19, tk::Codec::zlib, 0x30)},
    };
    for (auto version : {cfb::Version::v3, cfb::Version::v4}) {
        for (const auto& db : databases) {
            testkit::CfbLayout layout;
            layout.version = version;
            for (auto& [path, bytes] : tk::segment_database(db)) layout.streams.emplace_back(path, bytes);
            // The two extra streams are 600 and 5000 bytes, one on each side of the 4096-byte
            // mini-stream cutoff of the compound file format. The empty storage gives the walker
            // an entry with no streams below it.
            layout.streams.emplace_back("/\x05SummaryInformation", testkit::pattern_bytes(600, 1));
            layout.streams.emplace_back("/Big", testkit::pattern_bytes(5000, 2));
            layout.storages = {"/Empty"};
            const Bytes file = testkit::pack_cfb(layout);
            sink.add("fuzz_cfb", file);
            sink.add("fuzz_rse_document", file);
            sink.add("fuzz_read_document", file);
        }
    }
}

// Property streams come from the default property layout. The PNG target gets the default image
// and one built with {2, 2, 16, 6}.
void add_properties(SeedSink& sink) {
    namespace props = testkit::props;
    for (const auto& [path, stream] : testkit::property_streams({})) sink.add("fuzz_property", stream);
    const Bytes png = props::build_png({});
    sink.add("fuzz_png", png);
    sink.add("fuzz_png", props::build_png({2, 2, 16, 6}));
    // The thumbnail seed is a little-endian 32-bit word followed by the wrapped image.
    // property_seeds in corpus_seeds frames its corpus thumbnails the same way, as a u32 format
    // followed by the data.
    sink.add("fuzz_thumbnail", props::cat({props::le32(0xFFFFFFFFu), props::thumbnail_wrapper(4, 3, png)}));
}

void add_kernels(SeedSink& sink) {
    using testkit::SabSignatureKind;
    // One small solid in each of the three signature kinds, then a synthetic SAB built with 3000
    // and two SABs with special content.
    for (auto kind : {SabSignatureKind::Acis, SabSignatureKind::Asm4, SabSignatureKind::Asm8}) {
        sink.add("fuzz_sab", testkit::small_solid_sab(kind));
    }
    sink.add("fuzz_sab", testkit::synthetic_sab(3000));
    sink.add("fuzz_sab", testkit::stored_transform_sab());
    sink.add("fuzz_sab", testkit::exact_spline_sab(testkit::exact_curve_fields(), testkit::exact_surface_fields()));
}

void add_inspected_documents(SeedSink& sink) {
    using testkit::DocumentKind;
    // Each of the four document kinds is built with an otherwise default layout and fed to the
    // same three targets as the packed databases.
    for (auto kind : {DocumentKind::part, DocumentKind::assembly, DocumentKind::drawing, DocumentKind::presentation}) {
        testkit::DocumentLayout layout;
        layout.kind = kind;
        const Bytes doc = testkit::build_document(layout);
        sink.add("fuzz_read_document", doc);
        sink.add("fuzz_cfb", doc);
        sink.add("fuzz_rse_document", doc);
    }
    // For majors 22, 23 and 31, a kernel part whose carriers are a default one and one holding a
    // solid with history, using the SAB version that the major supports.
    for (std::uint8_t major : {std::uint8_t{22}, std::uint8_t{23}, std::uint8_t{31}}) {
        testkit::CarrierLayout history;
        history.sab = testkit::solid_with_history_sab(testkit::supported_sab_version(major));
        sink.add("fuzz_read_document", testkit::build_document(testkit::kernel_part({{}, history}, major)));
        // Each major gives two carrier seeds, six in all. Each is framed as one major byte
        // followed by the payload, the same framing kernel_seeds uses for corpus records.
        for (const auto& carrier : {testkit::CarrierLayout{}, history}) {
            testkit::ByteBuilder framed;
            framed.u8(major).raw(testkit::carrier_payload(carrier, major));
            sink.add("fuzz_kernel_carrier", framed.bytes());
        }
    }
    sink.add("fuzz_sab", testkit::delta_state_first_sab());
    sink.add("fuzz_sab", testkit::solid_with_history_sab());
}

// Framed schema-31 parts whole, and each component the target can replace.
void add_part_inventories(SeedSink& sink) {
    namespace tp = testkit::part;
    const std::string target = "fuzz_part_inventory";
    // Every seed for this target goes through part_inventory_input, which tags the bytes with a
    // component and a one-byte index.
    tp::FramedPartLayout layout = tp::framed_part();
    const Bytes doc = tp::build_framed_part(layout);
    sink.add(target, part_inventory_input(PartComponent::document, 0, doc));
    sink.add("fuzz_read_document", doc);
    // Each record payload of the first segment becomes a dc_record seed, indexed by its position.
    // The index is cast to a byte, so it would wrap after 255 records.
    for (std::size_t i = 0; i < layout.segments[0].records.size(); ++i) {
        sink.add(target, part_inventory_input(PartComponent::dc_record, static_cast<std::uint8_t>(i),
                                              layout.segments[0].records[i].payload));
    }
    // The carrier seed is the payload of the second record of the fifth segment in the framed
    // layout.
    sink.add(target, part_inventory_input(PartComponent::carrier, 0, layout.segments[4].records[1].payload));
    sink.add(target, part_inventory_input(PartComponent::revision_table, 0, tp::revision_table(*layout.revisions)));
    sink.add(target, part_inventory_input(PartComponent::database_header, 0, testkit::database_header({})));
    std::vector<tk::RegistryEntryLayout> entries;
    // The registry built after this loop lists the same segments, in the same order, as the meta
    // stream seeds indexed here by i.
    for (std::size_t i = 0; i < layout.segments.size(); ++i) {
        const auto streams = tp::segment_streams(layout.segments[i]);
        entries.push_back(streams.entry);
        sink.add(target, part_inventory_input(PartComponent::meta_stream, static_cast<std::uint8_t>(i), streams.meta));
    }
    sink.add(target, part_inventory_input(PartComponent::registry, 0, tk::registry_stream(entries)));
    // The after_terminal bytes are a u16 of 2, four u32 values (1, 2, 1, 3) and a u16 of 4, seeded
    // with index 3.
    testkit::ByteBuilder pairs;
    pairs.u16(2).u32(1).u32(2).u32(1).u32(3).u16(4);
    sink.add(target, part_inventory_input(PartComponent::after_terminal, 3, pairs.bytes()));
}

// The authoring target's input is a base solid (first byte) and edits; the
// bare bases author as they are. Their written SAB seeds the reader too.
void add_authored(SeedSink& sink) {
    for (std::uint8_t base = 0; base < 6; ++base) {
        sink.add("fuzz_author_analytic", Bytes{base});
        // One edit: the tolerance set to 0.00001, the widest admitted.
        sink.add("fuzz_author_analytic", Bytes{base, 7, 15});
    }
    // Solids that fail to author are skipped. Each model that authors is written without and with
    // history, and each write that succeeds seeds the SAB reader, giving up to eight seeds.
    for (const auto& solid : {testkit::cube_solid(), testkit::cylinder_solid(), testkit::plate_with_hole_solid(),
                              testkit::slanted_cylinder_solid()}) {
        auto model = author::author_analytic_brep(solid);
        if (!model.ok()) continue;
        for (bool history : {false, true}) {
            auto sab = author::write_analytic_sab(sab::SabWriteOptions::analytic(), *model, history);
            if (sab.ok()) sink.add("fuzz_sab", *sab);
        }
    }
    // One box is authored from two vectors and written without history. If either step fails,
    // nothing is added.
    if (auto box = author::author_box({10, 20, 30}, {-5, 1, 2}); box.ok()) {
        auto sab = author::write_checked_box_sab(sab::SabWriteOptions::box(), box->model, false);
        if (sab.ok()) sink.add("fuzz_sab", *sab);
    }
}

// The example part specifications, whole and cut short.
void add_part_specifications(SeedSink& sink) {
    // Each example specification goes in whole and cut to its first half; the half uses integer
    // division, so 7 characters give 3.
    for (const char* name : testkit::kExampleSpecifications) {
        const std::string text = testkit::example_specification(name);
        sink.add("fuzz_part_document", as_bytes(text));
        sink.add("fuzz_part_document", as_bytes(std::string_view(text).substr(0, text.size() / 2)));
    }
    // One literal JSON-array specification, added whole.
    sink.add("fuzz_part_document",
             as_bytes(R"(["p",[[[0,0,0]],[[[0,0],[0,1],["line",[0,0,0],[1,0,0]]]],)"
                      R"([[["cylinder",[0,0,0],[0,0,1],[1,0,0],2],false,[[[0,true]]]]],1e-6],)"
                      R"([[0,0,0,1,1,1],[],[]],["a","b","c","d","e"]])"));
}

}  // namespace

// Each group only adds to the sink and shares no other state with the other groups.
void add_builder_seeds(SeedSink& sink) {
    add_part_inventories(sink);
    add_authored(sink);
    add_part_specifications(sink);
    add_streams(sink);
    add_documents(sink);
    add_properties(sink);
    add_kernels(sink);
    add_inspected_documents(sink);
}

}  // namespace plenwick::fuzz
