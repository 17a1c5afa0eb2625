/*
 * Tests the writers for RSE bulk bodies, Meta streams and the segment registry by reading each
 * written stream back with the storage-side parsers and checking it field by field. A
 * function-local static context parses the box example specification, prepares its analytic part
 * and builds the profile registry once. Tests that only read take that registry by reference, and
 * tests that mutate it or its profile take a copy. Failure tests apply one mutation per case to a
 * copied profile and expect the exact error text, so a case that breaks two things at once pins
 * which check the writer runs first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/hex.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/meta_stream.hpp"
#include "storage/rse/registry.hpp"
#include "support/part_writer_fixtures.hpp"
#include "write/part/analytic_part_writer.hpp"
#include "write/part/part_document.hpp"
#include "write/rse/bulk_writer.hpp"
#include "write/rse/meta_writer.hpp"
#include "write/rse/segment_registry_writer.hpp"

namespace plenwick::write {
namespace {

using json = ProfileValue;

// The box example's write context: prepared part (which the registry points
// into) and registry, built once for the whole file.
struct BoxWriteContext {
    PreparedPart part;
    ProfileRegistry registry;
};

// Builds the context on first call and never frees it, so the part that the registry refers to
// keeps one address for the rest of the run. Expectation failures during the build are reported
// against whichever test first calls this.
const BoxWriteContext& box_write_context() {
    static const BoxWriteContext* context = [] {
        auto document = parse_part_document(testkit::example_specification("box.json"));
        EXPECT_TRUE(document);
        auto prepared = prepare_analytic_part(*document);
        EXPECT_TRUE(prepared) << prepared.error_text();
        // The context is allocated before the registry is built, and the registry is built from
        // c->part rather than from prepared, so it refers to the part at its final address and not
        // to the moved-from local.
        auto* c = new BoxWriteContext{std::move(*prepared), {}};
        auto registry = build_part_registry(c->part);
        EXPECT_TRUE(registry) << registry.error_text();
        c->registry = std::move(*registry);
        return c;
    }();
    return *context;
}

// Linear search of the profile's owners by name. It throws rather than returning a null reference,
// so a misspelled owner name aborts the test that uses it.
const json& owner_profile(const ProfileRegistry& registry, std::string_view name) {
    for (const json& owner : registry.profile["owners"])
        if (owner["name"] == name) return owner;
    throw std::runtime_error("no owner");
}

// Selects the named owner's entries from the profile's endpoints array through owner_items. The
// test helpers meta_of and the registry checks both rely on this one selection.
std::vector<const json*> endpoints_of(const ProfileRegistry& registry, std::string_view name) {
    return owner_items(registry.profile["endpoints"].get_ref<const json::array_t&>(), name);
}

// Uses 1 << 26 (64 MiB) for both budgets of decompress_stream. On failure it records a test error
// and returns empty bytes, so the caller's comparison fails instead of dereferencing an empty
// result.
Bytes inflate(ByteView frame) {
    std::uint64_t budget = 1u << 26;
    auto inflated = decompress_stream(frame, budget, budget);
    EXPECT_TRUE(inflated) << inflated.error_text();
    return inflated ? inflated->bytes : Bytes{};
}

// Reads a little-endian u32 starting at byte at; callers must keep at + 4 within b.size().
std::uint32_t u32_at(const Bytes& b, std::size_t at) { return load_u32le(b.data() + at); }

// ---- bulk streams ----

TEST(BulkWriter, OneRecordOwnerWithoutIndexRoles) {
    // One 20-byte record of class 3 and an owner named X with no profile arrays. The expected body
    // is 4 + 20 + 4 + 1 + 4 + 2 + 4 = 39 bytes, and its tail ffffffff, 0000, 00000000 has the
    // index-table shape checked in the next test with a count of zero.
    BulkBodyWriter writer;
    const Bytes payload(20, 0xAB);
    writer.append_record(3, ByteView(payload));
    ASSERT_TRUE(writer.finish(ProfileRegistry{}, json{{"name", "X"}}));
    EXPECT_EQ(bytes_to_hex(ByteView(writer.body())),
              "03010000" "abababababababababababababababababababab" "14000000" "00" "ffffffff" "0000" "00000000");
    EXPECT_EQ(writer.body().size(), 39u);
}

TEST(BulkWriter, IndexRoleTablesOfTheProfile) {
    const ProfileRegistry& registry = box_write_context().registry;
    struct Case {
        std::string owner;
        std::vector<std::uint32_t> entries;  // ~0u: any nonzero record number
    };
    // Marks entries whose exact record number depends on the registry, so the case only requires
    // them to be nonzero.
    const std::uint32_t any = ~0u;
    const std::vector<Case> cases = {
        {"PmAppSegment", {any, any, any, any, 0, any, any, any}},
        {"NBNotebookSegment", {0, 0, any}},
        {"PmResultSegment", {any}},
        {"PmBRepSegment", {}},
        {"PmGraphicsSegment", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        BulkBodyWriter writer;
        // No records are appended, so the body is only the index-role table for the owner's
        // profile.
        ASSERT_TRUE(writer.finish(registry, owner_profile(registry, c.owner)));
        const Bytes& body = writer.body();
        // Layout checked below: a 0xFFFFFFFF word, a u16 entry count, one u32 per entry and a
        // trailing zero word. For PmAppSegment's 8 entries that is 4 + 2 + 32 + 4 = 42 bytes, and
        // for the owners with no entries it is 10.
        ASSERT_EQ(body.size(), 4 + 2 + 4 * c.entries.size() + 4);
        EXPECT_EQ(u32_at(body, 0), 0xFFFFFFFFu);
        // The u16 count is assembled from bytes 4 and 5 in little-endian order.
        EXPECT_EQ(body[4] | body[5] << 8, static_cast<int>(c.entries.size()));
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const std::uint32_t got = u32_at(body, 6 + 4 * i);
            if (c.entries[i] == any) EXPECT_NE(got, 0u) << i;
            else EXPECT_EQ(got, c.entries[i]) << i;
        }
        EXPECT_EQ(u32_at(body, body.size() - 4), 0u);
    }
    // The notebook's one role is its record number: the role's ordinal + 1.
    const json& notebook = owner_profile(registry, "NBNotebookSegment");
    auto object = lookup_registry_object(registry, "NBNotebookSegment",
                                         notebook["bulk_index_roles"][2].get<std::string>());
    ASSERT_TRUE(object);
    BulkBodyWriter writer;
    ASSERT_TRUE(writer.finish(registry, notebook));
    // Offset 14 is 6 + 4 × 2, the third entry, which matches index 2 of bulk_index_roles. The two
    // zeros before it mean that only this role is written as a record number.
    EXPECT_EQ(u32_at(writer.body(), 14), (*object)->ordinal + 1);
}

TEST(BulkWriter, IndexRoleFailures) {
    const ProfileRegistry& registry = box_write_context().registry;
    json app = owner_profile(registry, "PmAppSegment");
    struct Case {
        json owner;
        std::string error;
    };
    // Each variant below changes one field of a copy of a real profile, so every other check
    // passes and the failing one is the one named in the case.
    json app_without_roots = app;
    app_without_roots.erase("root_roles");
    json app_number_role = app;
    app_number_role["root_roles"][1] = 7;
    json app_unknown_role = app;
    app_unknown_role["root_roles"][0] = "nothing";
    json other_bool_role = owner_profile(registry, "NBNotebookSegment");
    other_bool_role["bulk_index_roles"][0] = false;
    const std::vector<Case> cases = {
        {app_without_roots, "missing profile array root_roles"},
        {app_number_role, "invalid bulk index role"},
        {app_unknown_role, "unresolved PmAppSegment/nothing"},
        {other_bool_role, "invalid bulk index role"},
        {json{{"bulk_index_roles", json::array()}}, "missing profile text field name"},
    };
    for (const Case& c : cases) {
        BulkBodyWriter writer;
        auto status = writer.finish(registry, c.owner);
        ASSERT_FALSE(status) << c.error;
        // The status must fail with exactly this text. A different message means that another
        // check fired first.
        EXPECT_EQ(status.error_text(), c.error);
    }
}

TEST(BulkWriter, EnvelopeHoldsOneDeterministicFrame) {
    BulkBodyWriter writer;
    // 5000 identical bytes give a body large enough for compression to show, against the size
    // bound checked below.
    const Bytes payload(5000, 0x11);
    writer.append_record(0, ByteView(payload));
    ASSERT_TRUE(writer.finish(ProfileRegistry{}, json{{"name", "X"}}));
    auto stored = bulk_stream_envelope(ByteView(writer.body()));
    ASSERT_TRUE(stored) << stored.error_text();
    // Pins the first 22 bytes, which are the 18-byte envelope header that the inflate below skips
    // plus the first four bytes of the frame.
    EXPECT_EQ(bytes_to_hex(ByteView(*stored).first(22)), "9ec22ba4d411e80160002db3ee29fbb0040228b52ffd");
    EXPECT_TRUE(rse::check_b_stream_envelope(ByteView(*stored)));
    // The frame starts at byte 18 of the envelope and must inflate back to the exact body.
    EXPECT_EQ(inflate(ByteView(*stored).subspan(18)), writer.body());
    // Enveloping the same body a second time must give byte-identical output, so nothing in the
    // envelope varies between calls.
    auto again = bulk_stream_envelope(ByteView(writer.body()));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *stored);
    EXPECT_LT(stored->size(), 200u);  // compressed, not stored

    // An empty input still yields a valid frame, and that frame inflates to zero bytes.
    auto empty = compress_bulk(ByteView());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(inflate(ByteView(*empty)).empty());
}

// ---- Meta streams ----

Result<Bytes> meta_of(const ProfileRegistry& registry, const json& owner, const std::vector<std::uint32_t>& lengths) {
    // An owner without a string name gets an empty name rather than throwing. The failure cases
    // therefore still reach write_meta_stream and its own error text.
    const std::string name = owner.contains("name") && owner["name"].is_string() ? owner["name"].get<std::string>() : "";
    const std::vector<const json*> endpoints = endpoints_of(registry, name);
    // The owner, the record lengths and that owner's endpoints are passed together. The endpoint
    // list is looked up here, so callers only supply lengths.
    return write_meta_stream(registry, MetaOwnerInput{owner, lengths, endpoints});
}

// Parses with the given Meta limits, an inflation budget of 1 << 26 and an unlimited work budget.
// It keeps raw sections so that tests can look sections up by tag. The callers pass dc as true
// only for PmDCSegment.
rse::MetaStream read_meta(const Bytes& stream, bool dc) {
    std::uint64_t inflation = 1u << 26;
    std::uint64_t work = UINT64_MAX;
    auto meta = rse::parse_meta_stream(ByteView(stream), rse::MetaLimits(1u << 26, 500000), inflation, work,
                                       rse::MetaParseOptions{.dc_section9 = dc, .keep_raw_sections = true, .meta6 = true});
    EXPECT_TRUE(meta) << meta.error_text();
    return meta ? std::move(*meta) : rse::MetaStream{};
}

// Returns the first raw section with the tag, or nullptr when there is none. Callers assert
// non-null before use.
const rse::MetaSection* raw_section(const rse::MetaStream& meta, std::uint32_t tag) {
    for (const rse::MetaSection& s : meta.raw_sections)
        if (s.tag == tag) return &s;
    return nullptr;
}

TEST(MetaWriter, EveryOwnerOfTheBoxReadsBack) {
    const ProfileRegistry& registry = box_write_context().registry;
    for (const json& owner : registry.profile["owners"]) {
        const std::string name = owner["name"];
        SCOPED_TRACE(name);
        const auto records = owner_records(registry, name);
        ASSERT_TRUE(records);
        std::vector<std::uint32_t> lengths;
        // Lengths cycle through 9..58, so neighbouring records differ and a misplaced or shifted
        // length shows up in the record words.
        for (std::size_t i = 0; i < records->size(); ++i) lengths.push_back(static_cast<std::uint32_t>(9 + i % 50));
        auto stream = meta_of(registry, owner, lengths);
        ASSERT_TRUE(stream) << stream.error_text();
        const rse::MetaStream meta = read_meta(*stream, name == "PmDCSegment");

        EXPECT_EQ(meta.display_name, name);
        EXPECT_EQ(meta.segment_id, registry.segment_guids.at(name));
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(meta.header_words[i], owner["header_words"][i].get<std::uint32_t>());
        auto max_key = owner_max_key(registry, name);
        ASSERT_TRUE(max_key);
        // The expected allocator is the owner's largest registry key plus the profile's
        // allocator_offset. The same value is checked in state word 0, in section 2 and in the
        // Meta6 count.
        const std::uint32_t allocator = *max_key + owner["allocator_offset"].get<std::uint32_t>();
        EXPECT_EQ(meta.state_words[0], allocator);
        EXPECT_EQ(meta.state_words[2], name == "PmBRepSegment" ? 0x50u : 0x10u);
        EXPECT_EQ(meta.codec, "zstd");

        ASSERT_EQ(meta.record_words.size(), lengths.size());
        // Each record word is its length with the top bit set, so a length of 9 is written as
        // 0x80000009.
        for (std::size_t i = 0; i < lengths.size(); ++i) EXPECT_EQ(meta.record_words[i], lengths[i] | 0x80000000u);
        const auto& classes = owner["classes"];
        ASSERT_EQ(meta.type_table.size(), classes.size());
        for (std::size_t i = 0; i < classes.size(); ++i) {
            EXPECT_EQ(format_guid(meta.type_table[i].guid), classes[i]["guid"].get<std::string>());
            EXPECT_EQ(meta.type_table[i].dependency_count, classes[i]["dependencies"].size());
            EXPECT_EQ(meta.type_table[i].word3, classes[i]["word3"].get<std::uint32_t>());
        }
        EXPECT_EQ(format_guid(meta.terminal_id), kMetaTerminalGuid);

        const std::size_t endpoints = endpoints_of(registry, name).size();
        const rse::MetaSection* endpoint_table = raw_section(meta, 10);
        ASSERT_NE(endpoint_table, nullptr);
        EXPECT_EQ(endpoint_table->count, endpoints);
        // The endpoint table holds 8 bytes per endpoint of this owner.
        EXPECT_EQ(endpoint_table->bytes.size(), 8 * endpoints);
        const rse::MetaSection* reserved = raw_section(meta, 11);
        ASSERT_NE(reserved, nullptr);
        EXPECT_EQ(reserved->count, 18u);
        // The reserved section counts 18 and holds 72 zero bytes, which is 18 × 4.
        EXPECT_EQ(reserved->bytes, Bytes(72, 0));
        const rse::MetaSection* owners = raw_section(meta, 7);
        ASSERT_NE(owners, nullptr);
        ASSERT_EQ(owners->count, owner["object_owners"].size());
        for (std::size_t i = 0; i < owners->count; ++i) {
            const auto target = registry.segment_guids.at(owner["object_owners"][i].get<std::string>());
            // Each owner entry is 32 bytes: the target segment GUID in bytes 0–15, then the
            // document id in bytes 16–31.
            EXPECT_TRUE(std::equal(target.begin(), target.end(), owners->bytes.begin() + 32 * i));
            EXPECT_TRUE(std::equal(registry.document_id.begin(), registry.document_id.end(),
                                   owners->bytes.begin() + 32 * i + 16));
        }
        const rse::MetaSection* allocator_pair = raw_section(meta, 2);
        ASSERT_NE(allocator_pair, nullptr);
        // Within section 2, the u32 at offset 10 is the constant 564 and the u32 at offset 14 is
        // the allocator.
        EXPECT_EQ(u32_at(allocator_pair->bytes, 10), 564u);
        EXPECT_EQ(u32_at(allocator_pair->bytes, 14), allocator);

        const Bytes body = inflate(*rse::meta_compressed_body(ByteView(*stream)));
        // Extra slots beyond the records: 2 for PmBrowserSegment, 1 for the BRep, DC and App
        // segments, and 0 for every other owner.
        const std::uint32_t slot_extra = name == "PmBrowserSegment" ? 2
                                         : (name == "PmBRepSegment" || name == "PmDCSegment" || name == "PmAppSegment")
                                             ? 1
                                             : 0;
        EXPECT_EQ(u32_at(body, 0), lengths.size() + slot_extra);
        EXPECT_EQ(body[4] | body[5] << 8, name == "PmAppSegment" ? 8 : 0);
        const json& roles = owner["bulk_index_roles"];
        // When the profile has a bulk_index_roles array this word is that array's length.
        // Otherwise it is the owner's endpoint count plus one.
        EXPECT_EQ(u32_at(body, 6), roles.is_array() ? roles.size() : endpoints + 1);
        // The body's word at 10 equals the header's body offset plus 10.
        EXPECT_EQ(u32_at(body, 10), meta.body_offset + 10);

        const bool prefixed = owner.contains("meta6_reserved_prefix");
        const rse::MetaSection* meta6 = raw_section(meta, 6);
        ASSERT_NE(meta6, nullptr);
        // Without a reserved prefix the count is the allocator shifted left by 24 as a u32, so
        // only its low byte survives. An allocator of 0x23 gives 0x23000000.
        EXPECT_EQ(meta6->count, prefixed ? 1u : static_cast<std::uint32_t>(allocator) << 24);

        // Writing the same owner and lengths again must reproduce the stream byte for byte.
        auto again = meta_of(registry, owner, lengths);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *stream);
    }
}

TEST(MetaWriter, HeaderLengthsAndInterfaceWords) {
    const ProfileRegistry& registry = box_write_context().registry;
    // Twelve records of length 10. The body word at 0 is 12 + 1 = 13 from BRep's extra slot, and
    // the word at 10 is 114 + 10 = 124.
    auto brep = meta_of(registry, owner_profile(registry, "PmBRepSegment"), std::vector<std::uint32_t>(12, 10));
    ASSERT_TRUE(brep);
    const rse::MetaStream meta = read_meta(*brep, false);
    EXPECT_EQ(meta.body_offset, 114u);
    const Bytes body = inflate(*rse::meta_compressed_body(ByteView(*brep)));
    EXPECT_EQ(u32_at(body, 0), 13u);
    EXPECT_EQ(u32_at(body, 10), 124u);

    struct Case {
        std::string owner;
        std::vector<std::uint32_t> words;
    };
    // Interface entries are 20 bytes each, and the u32 at offset 16 of each entry is its word.
    for (const Case& c : {Case{"PmDCSegment", {0x00020000, 0x00010000, 0x00010001}},
                          Case{"PmGraphicsSegment", {0x00090000, 0x00010000, 0x00010001}}}) {
        SCOPED_TRACE(c.owner);
        const json& owner = owner_profile(registry, c.owner);
        auto stream = meta_of(registry, owner, {4});
        ASSERT_TRUE(stream) << stream.error_text();
        const rse::MetaStream meta = read_meta(*stream, c.owner == "PmDCSegment");
        const rse::MetaSection* interfaces = raw_section(meta, 8);
        ASSERT_NE(interfaces, nullptr);
        ASSERT_EQ(interfaces->bytes.size(), 20 * c.words.size());
        for (std::size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(u32_at(interfaces->bytes, 20 * i + 16), c.words[i]);
        // The "birth" interface stores the document GUID.
        EXPECT_EQ(bytes_to_hex(ByteView(interfaces->bytes).first(16)), bytes_to_hex(ByteView(registry.document_id)));
    }
}

// Only integer values equal to the argument are counted. Index 0 therefore matches the signed 0
// and the unsigned 0u, while -1, the string "0", the float 0.0 and a missing key never match.
TEST(MetaWriter, CountInterfaceIndexCountsOnlyThatInteger) {
    const json endpoints = json::array({json{{"interface_index", 0}}, json{{"interface_index", 1}},
                                        json{{"interface_index", -1}}, json{{"interface_index", "0"}},
                                        json{{"interface_index", 0.0}}, json{{"other", 0}},
                                        json{{"interface_index", 0u}}});
    std::vector<const json*> list;
    for (const json& e : endpoints) list.push_back(&e);
    EXPECT_EQ(count_interface_index(list, 0), 2u);
    EXPECT_EQ(count_interface_index(list, 1), 1u);
    EXPECT_EQ(count_interface_index(list, 2), 0u);
}

TEST(MetaWriter, FailuresInBuildOrder) {
    // A copy, because a keyless object is added to it.
    ProfileRegistry registry = box_write_context().registry;
    // A keyless record for the terminal check.
    registry.objects.insert({{"PmDCSegment", "keyless"}, RegistryObject{"c", 0, std::nullopt}});
    const json dc = owner_profile(registry, "PmDCSegment");
    const std::string first_class = dc["classes"][0]["guid"];
    const std::string second_class = dc["classes"][1]["guid"];
    using Mutation = std::function<void(json&)>;
    struct Case {
        std::string error;
        Mutation mutate;
    };
    // Each mutation breaks one field of the DC owner profile and must produce exactly the listed
    // error. Where one case breaks two fields, the listed error shows which check runs first.
    const std::vector<Case> cases = {
        {"unqualified allocator offset", [](json& o) { o["allocator_offset"] = 2u; }},
        {"profile integer outside u32", [](json& o) { o["allocator_offset"] = -1; }},
        {"profile integer outside u32", [](json& o) { o["allocator_offset"] = 1.0; }},
        // The allocator offset is checked before the header words.
        {"unqualified allocator offset", [](json& o) { o["allocator_offset"] = 5u; o.erase("header_words"); }},
        {"missing profile array header_words", [](json& o) { o.erase("header_words"); }},
        {"profile integer outside u32", [](json& o) { o["header_words"][3] = 4294967296u; }},
        {"duplicate class GUID", [&](json& o) { o["classes"][1]["guid"] = first_class; }},
        {"missing profile text field guid", [](json& o) { o["classes"][2].erase("guid"); }},
        {"missing profile array dependencies", [](json& o) { o["classes"][2]["dependencies"] = nullptr; }},
        {"profile integer outside u32", [](json& o) { o["classes"][0]["word3"] = "1"; }},
        {"missing profile array dependency_order", [](json& o) { o.erase("dependency_order"); }},
        {"invalid dependency role", [](json& o) { o["dependency_order"][0] = 3; }},
        {"absent dependency class", [](json& o) { o["dependency_order"][0] = "00000000-0000-0000-0000-000000000001"; }},
        {"invalid dependency class", [](json& o) { o["classes"][0]["dependencies"] = json::array({7}); }},
        {"class dependency is not topologically ordered",
         [&](json& o) { o["classes"][0]["dependencies"] = json::array({second_class}); }},
        {"class dependency table too short",
         [&](json& o) { o["dependency_order"] = json::array({first_class}); }},
        {"unqualified Meta6 reserved prefix", [](json& o) { o["meta6_reserved_prefix"] = 7; }},
        {"Meta6 terminal key absent", [](json& o) { o["meta6_terminal"][0]["key_role"] = "keyless"; }},
        {"unresolved PmDCSegment/none", [](json& o) { o["meta6_terminal"][0]["key_role"] = "none"; }},
        {"profile integer outside u32", [](json& o) { o["meta6_terminal"][0].erase("key_role"); }},
        {"invalid object owner", [](json& o) { o["object_owners"][1] = 4; }},
        {"unresolved segment Nowhere", [](json& o) { o["object_owners"][0] = "Nowhere"; }},
        {"missing profile text field guid", [](json& o) { o["interfaces"][1]["guid"] = 5; }},
        {"missing profile array contexts", [](json& o) { o.erase("contexts"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Every case starts from a fresh copy of the DC profile, so mutations never accumulate
        // across cases.
        json owner = dc;
        c.mutate(owner);
        auto stream = meta_of(registry, owner, {4, 5});
        ASSERT_FALSE(stream);
        EXPECT_EQ(stream.error_text(), c.error);
    }

    // A reserved prefix of 8, or one of another type, is accepted.
    for (json prefix : {json(8), json("7"), json(-3)}) {
        json owner = dc;
        owner["meta6_reserved_prefix"] = prefix;
        EXPECT_TRUE(meta_of(registry, owner, {4})) << prefix.dump();
    }

    json app = owner_profile(registry, "PmAppSegment");
    // With the first root role removed, the writer rejects the App owner and reports its root
    // table length as unknown.
    app["root_roles"].erase(0);
    auto stream = meta_of(registry, app, {1});
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error_text(), "unknown App root table length");
}

// A Meta stream and a bulk stream written for one owner read back together.
TEST(RseStreams, BulkRecordsParseAgainstTheirMeta) {
    const ProfileRegistry& registry = box_write_context().registry;
    const json& owner = owner_profile(registry, "PmResultSegment");
    const auto records = owner_records(registry, "PmResultSegment");
    ASSERT_TRUE(records);
    // Maps each class GUID to its position in the owner's class list. That position is the class
    // number given to each bulk record.
    std::map<std::string, std::uint8_t> class_index;
    for (std::size_t i = 0; i < owner["classes"].size(); ++i)
        class_index[owner["classes"][i]["guid"].get<std::string>()] = static_cast<std::uint8_t>(i);

    BulkBodyWriter writer;
    std::vector<std::uint32_t> lengths;
    std::vector<Bytes> payloads;
    for (std::size_t i = 0; i < records->size(); ++i) {
        // Payload i is 1 + 3i bytes of value i (1, 4, 7, …), so each record's bounds and contents
        // are distinct.
        payloads.emplace_back(1 + i * 3, static_cast<std::uint8_t>(i));
        lengths.push_back(static_cast<std::uint32_t>(payloads.back().size()));
        writer.append_record(class_index.at((*records)[i]->at("class").get<std::string>()), ByteView(payloads.back()));
    }
    // The bulk body and the Meta stream are written from the same records and lengths, so the Meta
    // stream describes the bulk records.
    ASSERT_TRUE(writer.finish(registry, owner));
    auto meta_bytes = meta_of(registry, owner, lengths);
    ASSERT_TRUE(meta_bytes) << meta_bytes.error_text();
    auto bulk = bulk_stream_envelope(ByteView(writer.body()));
    ASSERT_TRUE(bulk);

    const rse::MetaStream meta = read_meta(*meta_bytes, false);
    // Skips the 18-byte envelope header before inflating the frame.
    const Bytes body = inflate(ByteView(*bulk).subspan(18));
    auto parsed = rse::parse_bulk_records_default(ByteView(body), meta, 31);
    ASSERT_TRUE(parsed) << parsed.error_text();
    ASSERT_EQ(parsed->records.size(), payloads.size());
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const rse::BulkRecord& r = parsed->records[i];
        // Each parsed record's payload range must cut out exactly the bytes that were appended,
        // and its type GUID must be the record's class.
        EXPECT_EQ(Bytes(body.begin() + r.payload_start, body.begin() + r.payload_end), payloads[i]);
        EXPECT_EQ(format_guid(r.type_guid), (*records)[i]->at("class").get<std::string>());
    }
}

// ---- segment registry ----

rse::SegmentRegistry read_registry(const Bytes& stream) {
    // An unlimited work budget, so only the format itself can make parsing fail.
    std::uint64_t work = UINT64_MAX;
    auto parsed = rse::parse_segment_registry(ByteView(stream), work, true);
    EXPECT_TRUE(parsed) << parsed.error_text();
    return parsed ? std::move(*parsed) : rse::SegmentRegistry{};
}

TEST(SegmentRegistryWriter, BoxRegistryReadsBackEntryByEntry) {
    const ProfileRegistry& registry = box_write_context().registry;
    auto stream = write_segment_registry(registry);
    ASSERT_TRUE(stream) << stream.error_text();
    const rse::SegmentRegistry parsed = read_registry(*stream);
    const json& owners = registry.profile["owners"];
    ASSERT_EQ(parsed.entries.size(), owners.size());
    // The box profile has 8 owners, and entries come back in profile order.
    EXPECT_EQ(parsed.entries.size(), 8u);

    // The node's target class and context are positions in the sorted global lists.
    std::set<std::string> classes;
    std::set<std::string> contexts;
    for (const json& e : registry.profile["endpoints"]) {
        classes.insert(e["target_class"].get<std::string>());
        contexts.insert(e["context_guid"].get<std::string>());
    }
    // std::set iterates in sorted order, so positions in these vectors are positions in the sorted
    // global lists.
    const std::vector<std::string> class_list(classes.begin(), classes.end());
    const std::vector<std::string> context_list(contexts.begin(), contexts.end());

    for (std::size_t i = 0; i < owners.size(); ++i) {
        const json& owner = owners[i];
        const std::string name = owner["name"];
        SCOPED_TRACE(name);
        const rse::RegistryEntry& entry = parsed.entries[i];
        const std::vector<const json*> endpoints = endpoints_of(registry, name);
        EXPECT_EQ(entry.name, name);
        EXPECT_EQ(entry.type_name, owner["kind"].get<std::string>());
        EXPECT_EQ(entry.segment_id, registry.segment_guids.at(name));
        EXPECT_EQ(entry.second_id, registry.document_id);
        EXPECT_EQ(entry.segment_major, 31);
        EXPECT_EQ(entry.type_words[0], owner["type_words"][0].get<std::uint32_t>());
        auto records = owner_records(registry, name);
        auto max_key = owner_max_key(registry, name);
        ASSERT_TRUE(records && max_key);
        const auto& state = owner["registry_state"];
        for (std::size_t w : {0, 1, 2}) EXPECT_EQ(entry.registry_state[w], state[w].get<std::uint32_t>());
        // Words 3, 4 and 5 are derived from the registry: the record count, the largest key and
        // the endpoint count plus one.
        EXPECT_EQ(entry.registry_state[3], records->size());
        EXPECT_EQ(entry.registry_state[4], *max_key);
        EXPECT_EQ(entry.registry_state[5], endpoints.size() + 1);
        // The profile's own words 3 and 5 agree with the derived ones.
        EXPECT_EQ(entry.registry_state[3], state[3].get<std::uint32_t>());
        EXPECT_EQ(entry.registry_state[5], state[5].get<std::uint32_t>());

        const json& object_owners = owner["object_owners"];
        // Word 2 is 1 only for an owner with no object owners.
        EXPECT_EQ(entry.entry_word_2, object_owners.empty() ? 1u : 0u);
        ASSERT_EQ(entry.items.size(), object_owners.size());
        for (std::size_t j = 0; j < entry.items.size(); ++j) {
            const std::string target = object_owners[j];
            EXPECT_EQ(entry.items[j].guid_1, registry.document_id);
            EXPECT_EQ(entry.items[j].guid_2, registry.segment_guids.at(target));
            std::uint32_t pointing = 0;
            // The item word counts this owner's endpoints whose target_owner is this object owner.
            for (const json* e : endpoints) pointing += (*e)["target_owner"] == target ? 1 : 0;
            EXPECT_EQ(entry.items[j].item_u32, pointing);
            // Only the last item carries the endpoint count plus one, and every earlier item
            // carries 0.
            EXPECT_EQ(entry.items[j].count, j + 1 == entry.items.size() ? endpoints.size() + 1 : 0u);
        }
        // One node per endpoint, and no nodes at all when the owner has no object owners.
        ASSERT_EQ(entry.nodes.size(), object_owners.empty() ? 0u : endpoints.size());
        for (std::size_t n = 0; n < entry.nodes.size(); ++n) {
            const json& e = *endpoints[n];
            std::uint32_t slot = 0;
            while (object_owners[slot] != e["target_owner"]) ++slot;
            // The slot goes in the high 16 bits and the interface index in the low bits, so slot 1
            // with interface 2 gives 0x00010002.
            EXPECT_EQ(entry.nodes[n].node_word, slot << 16 | e["interface_index"].get<std::uint32_t>());
            const auto class_position = std::find(class_list.begin(), class_list.end(), e["target_class"]) - class_list.begin();
            EXPECT_EQ(entry.nodes[n].node_short, class_position);
            const Bytes& tail = Bytes(entry.nodes[n].guid.begin(), entry.nodes[n].guid.end());
            const auto context_position =
                std::find(context_list.begin(), context_list.end(), e["context_guid"]) - context_list.begin();
            // The node's 16-byte GUID field holds the context position as a little-endian u16 in
            // bytes 0–1, zeros in bytes 2–13 and the target key in bytes 14–15.
            EXPECT_EQ(tail[0] | tail[1] << 8, context_position);
            EXPECT_EQ(Bytes(tail.begin() + 2, tail.begin() + 14), Bytes(12, 0));
            auto key = target_key(registry, e);
            ASSERT_TRUE(key);
            EXPECT_EQ(tail[14] | tail[15] << 8, *key);
        }
    }
    const rse::RegistryEntry& graphics = parsed.entries[0];
    // The graphics segment points 10 times into the DC segment and once into
    // the App segment; its last item carries its 11 endpoints + 1, the one before 0.
    ASSERT_EQ(graphics.items.size(), 2u);
    EXPECT_EQ(graphics.items[0].guid_2, registry.segment_guids.at("PmDCSegment"));
    EXPECT_EQ(graphics.items[0].item_u32, 10u);
    EXPECT_EQ(graphics.items[1].guid_2, registry.segment_guids.at("PmAppSegment"));
    EXPECT_EQ(graphics.items[1].item_u32, 1u);
    EXPECT_EQ(graphics.items[0].count, 0u);
    // 12 is the graphics segment's 11 endpoints plus one.
    EXPECT_EQ(graphics.items[1].count, 12u);
    EXPECT_EQ(graphics.nodes.size(), 11u);
    EXPECT_EQ(parsed.entries[1].name, "PmBRepSegment");
    EXPECT_TRUE(parsed.entries[1].items.empty());
    EXPECT_EQ(parsed.entries[1].entry_word_2, 1u);

    EXPECT_EQ(parsed.tail_word, 0u);
    ASSERT_EQ(parsed.registry_classes.size(), 19u);
    ASSERT_EQ(parsed.registry_contexts.size(), 13u);
    for (std::size_t c = 0; c < class_list.size(); ++c) EXPECT_EQ(format_guid(parsed.registry_classes[c]), class_list[c]);
    for (std::size_t c = 0; c < context_list.size(); ++c)
        EXPECT_EQ(format_guid(parsed.registry_contexts[c]), context_list[c]);
    EXPECT_EQ(format_guid(parsed.registry_classes.front()), "2b241309-11d2-72cc-6000-7bb79b49ebb0");
    EXPECT_EQ(format_guid(parsed.registry_contexts.front()), "022ac1b5-11d2-0d35-6000-f99ac5361ab0");
    // 304 and 208 are 19 and 13 sixteen-byte GUIDs. Each list is preceded by a u32, and two u32s
    // come after the tail offset.
    EXPECT_EQ(stream->size(), parsed.tail_offset + 4 + 4 + 304 + 4 + 208);
}

TEST(SegmentRegistryWriter, Failures) {
    const ProfileRegistry& base = box_write_context().registry;
    // Falls back to index 0 when no owner has the name.
    auto owner_index = [&](std::string_view name) {
        const json& owners = base.profile["owners"];
        for (std::size_t i = 0; i < owners.size(); ++i)
            if (owners[i]["name"] == name) return i;
        return std::size_t{0};
    };
    const std::size_t graphics = owner_index("PmGraphicsSegment");
    // The first endpoint of the graphics segment.
    std::size_t endpoint = 0;
    while (base.profile["endpoints"][endpoint]["owner"] != "PmGraphicsSegment") ++endpoint;
    using Mutation = std::function<void(json&)>;
    struct Case {
        std::string error;
        Mutation mutate;
    };
    // Each case mutates one part of a copied profile, either a global endpoint list or the
    // graphics segment's owner or first endpoint. The listed text is the error expected.
    const std::vector<Case> cases = {
        {"global registry GUID role census differs",
         [](json& p) { p["endpoints"].push_back(json{{"target_class", "a"}, {"context_guid", "b"}}); }},
        {"global registry GUID role census differs",
         [](json& p) {
             for (json& e : p["endpoints"]) e["context_guid"] = "c";
         }},
        {"missing profile text field target_class", [&](json& p) { p["endpoints"][endpoint].erase("target_class"); }},
        {"missing profile text field context_guid", [&](json& p) { p["endpoints"][endpoint]["context_guid"] = 1; }},
        {"missing profile array endpoints", [](json& p) { p.erase("endpoints"); }},
        {"missing profile array owners", [](json& p) { p["owners"] = json::object(); }},
        {"missing profile text field name", [&](json& p) { p["owners"][graphics].erase("name"); }},
        {"missing profile array object_owners", [&](json& p) { p["owners"][graphics].erase("object_owners"); }},
        {"missing profile array registry_state", [&](json& p) { p["owners"][graphics]["registry_state"] = 0; }},
        {"profile integer outside u32", [&](json& p) { p["owners"][graphics]["registry_state"][1] = -1; }},
        {"missing profile text field kind", [&](json& p) { p["owners"][graphics].erase("kind"); }},
        {"missing profile array type_words", [&](json& p) { p["owners"][graphics].erase("type_words"); }},
        {"profile integer outside u32", [&](json& p) { p["owners"][graphics]["type_words"][0] = 4294967296u; }},
        {"object owner absent", [&](json& p) { p["owners"][graphics]["object_owners"][1] = nullptr; }},
        {"missing object slot", [&](json& p) { p["owners"][graphics]["object_owners"][0] = "PmBRepSegment"; }},
        {"missing object slot", [&](json& p) { p["endpoints"][endpoint]["target_owner"] = "PmResultSegment"; }},
        {"missing profile text field target_owner", [&](json& p) { p["endpoints"][endpoint]["target_owner"] = 3; }},
        {"profile integer outside u32", [&](json& p) { p["endpoints"][endpoint]["interface_index"] = "0"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A fresh copy per case, so only this case's mutation is present.
        ProfileRegistry registry = base;
        c.mutate(registry.profile);
        auto stream = write_segment_registry(registry);
        ASSERT_FALSE(stream);
        EXPECT_EQ(stream.error_text(), c.error);
    }
}

}  // namespace
}  // namespace plenwick::write
