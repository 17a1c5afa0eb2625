/*
 * Checks write_document_metadata, which takes a ProfileRegistry and a clock callback and returns
 * stream paths mapped to bytes, along with its helpers filetime_of, write_revision_table and
 * encode_utf16_terminated. Each test builds a registry from the embedded part profile with
 * kDocument as both identities and freezes the clock at kWhen. It then compares stream sizes or
 * bytes at fixed offsets, or reads a stream back through the property-set and UFRx decoders.
 * Failures arrive as Result error texts, and the tests compare those texts exactly, so a reworded
 * message breaks them.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "assembly/stream_span.hpp"
#include "assembly/ufrx_decoder.hpp"
#include "hex_text.hpp"
#include "storage/property/stream_paths.hpp"
#include "storage/rse/storage_name.hpp"
#include "storage/property/stream_reader.hpp"
#include "write/part/document_metadata.hpp"
#include "write/profile/part_profile.hpp"

namespace plenwick::write {
namespace {

using json = ProfileValue;
using namespace std::chrono;

// Serves as the document GUID and, unless a test changes it, as the database revision GUID too, so
// offsets holding either one show the same bytes.
constexpr GuidBytes kDocument{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x48, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01};
// 2026-01-02 03:04:05.123456789 UTC
const system_clock::time_point kWhen = system_clock::time_point(duration_cast<system_clock::duration>(
    seconds(1767323045) + nanoseconds(123456789)));

// Builds the registry every test starts from. with_metadata adds one name/value pair, and that
// pair is what brings in the two property streams seen in the sizes test. EXPECT is used instead
// of ASSERT because gtest's fatal assertions only compile in functions returning void.
ProfileRegistry context(bool with_metadata) {
    ProfileRegistry registry;
    auto profile = load_part_profile();
    EXPECT_TRUE(profile) << profile.error_text();
    registry.profile = std::move(*profile);
    registry.document_id = kDocument;
    registry.database_revision_id = kDocument;
    if (with_metadata) registry.document_metadata.emplace("Bracket \xC3\xA9", "BR-7");
    return registry;
}

// Passes a clock that always returns kWhen, so timestamps are the same on every run. On failure it
// returns an empty map, and the later streams.at lookups then throw and fail the test.
OutputStreams streams_of(const ProfileRegistry& registry) {
    auto streams = write_document_metadata(registry, [] { return kWhen; });
    EXPECT_TRUE(streams) << streams.error_text();
    return streams ? std::move(*streams) : OutputStreams{};
}

TEST(DocumentMetadata, StreamsAndTheirSizes) {
    struct Case {
        bool metadata;
        std::vector<std::pair<std::string, std::size_t>> streams;  // map order
    };
    const std::size_t summary = 88 + 28 + 48;   // "Bracket é" (9 units) and "Summary Information"
    const std::size_t tracking = 88 + 20 + 64;  // "BR-7" and "Design Tracking Properties"
    const std::vector<Case> cases = {
        {false, {{std::string(property::kTrackingControlPath), 236}, {std::string(rse::kRevisionTablePath), 13149},
                 {std::string(rse::kDatabaseInterfacesPath), 516}, {std::string(rse::kDatabaseHeaderPath), 56},
                 {std::string(assembly::kUfrxStreamPath), 930}}},
        {true, {{std::string(property::kTrackingPropertiesPath), tracking},
                {std::string(property::kTrackingControlPath), 236},
                {std::string(property::kSummaryInformationPath), summary},
                {std::string(rse::kRevisionTablePath), 13149},
                {std::string(rse::kDatabaseInterfacesPath), 516}, {std::string(rse::kDatabaseHeaderPath), 56},
                {std::string(assembly::kUfrxStreamPath), 930}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metadata);
        const OutputStreams streams = streams_of(context(c.metadata));
        std::vector<std::pair<std::string, std::size_t>> got;
        // got follows the map's iteration order, so a reordered expected list fails even when
        // every size is right. The five streams present in both cases keep the same sizes, so
        // their lengths do not depend on the metadata.
        for (const auto& [path, bytes] : streams) got.emplace_back(path, bytes.size());
        EXPECT_EQ(got, c.streams);
    }
}

TEST(DocumentMetadata, FiletimeOfTheClock) {
    struct Case {
        system_clock::time_point when;
        std::optional<std::uint64_t> filetime;
    };
    const system_clock::time_point epoch{};
    // The expected values count 100-nanosecond ticks added to 116444736000000000 at the clock
    // epoch, and any remainder is truncated: 199 ns gives one tick. kWhen, 1767323045 s plus
    // 123456789 ns, gives 17673230451234567 ticks, with the last 89 ns dropped. Any time before
    // the epoch is refused, even one microsecond before it.
    const std::vector<Case> cases = {
        {epoch, 116444736000000000ull},
        {epoch + duration_cast<system_clock::duration>(nanoseconds(100)), 116444736000000001ull},
        {epoch + duration_cast<system_clock::duration>(nanoseconds(199)), 116444736000000001ull},
        {kWhen, 116444736000000000ull + 17673230451234567ull},
        {epoch - seconds(1), std::nullopt},
        {epoch - duration_cast<system_clock::duration>(microseconds(1)), std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = filetime_of(c.when);
        if (c.filetime) {
            ASSERT_TRUE(got) << got.error_text();
            EXPECT_EQ(*got, *c.filetime);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error_text(), kClockBeforeEpoch);
        }
    }
    // A clock before the epoch makes the whole write fail with the same text that filetime_of
    // gives.
    auto before = write_document_metadata(context(true), [] { return system_clock::time_point{} - seconds(5); });
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error_text(), kClockBeforeEpoch);
}

TEST(DocumentMetadata, DatabaseHeaderLayout) {
    const OutputStreams streams = streams_of(context(true));
    const Bytes& header = streams.at(std::string(rse::kDatabaseHeaderPath));
    // The header is laid out as the 16-byte document GUID, a u32 and 8 fixed bytes, so the
    // timestamp starts at 16 + 4 + 8 = 28. Then come 8 more fixed bytes, the same timestamp again
    // and a zero u32, which adds up to the 56 bytes of the sizes test.
    const std::string filetime = hex(ByteView(header).subspan(28, 8));
    EXPECT_EQ(load_u64le(header.data() + 28), 116444736000000000ull + 17673230451234567ull);
    EXPECT_EQ(hex(ByteView(header)),
              hex(ByteView(kDocument)) + "1f000000" + "0a001f4001007869" + filetime + "00001f4000008c3c" + filetime +
                  "00000000");
}

TEST(DocumentMetadata, RevisionTableEntries) {
    const OutputStreams streams = streams_of(context(false));
    const Bytes& table = streams.at(std::string(rse::kRevisionTablePath));
    // The table opens with two u32 values, so the first entry starts at offset 8.
    EXPECT_EQ(load_u32le(table.data()), 3u);
    EXPECT_EQ(load_u32le(table.data() + 4), 565u);
    // The first protocol: ae26ac27-cd33-11d3-b589-00902707c6f2, flags 0, kind 0xFFFF, protocol 0, 16384, 0, 0.
    EXPECT_EQ(hex(ByteView(table).subspan(8, 31)),
              "27ac26ae33cdd311b58900902707c6f2" "00000000" "ffff" "01" "0000004000000000");
    // The birth entry closes the table.
    EXPECT_EQ(hex(ByteView(table).last(39)),
              hex(ByteView(kDocument)) + "41080000" "ffff" "00" "0a001f4001007869" "00001f4000008c3c");
    // Entry lengths by mode: 22 without versions, 31 with a protocol tuple, 39 with creation and save.
    const json profile = context(false).profile;
    // Walks the profile's protocols in stored order. Each entry's length depends only on its
    // versions mode, its first 16 bytes are the GUID as parse_profile_guid returns it, and the
    // kind is the u16 at offset 20, after four bytes at offset 16.
    std::size_t at = 8;
    std::map<std::string, std::size_t> lengths;
    for (const json& item : profile["protocols"]) {
        const std::string mode = item["versions"]["mode"];
        const std::size_t length = mode == "none" ? 22 : mode == "protocol_version" ? 31 : 39;
        EXPECT_EQ(hex(ByteView(table).subspan(at, 16)), hex(ByteView(*parse_profile_guid(item["guid"].get<std::string>()))));
        EXPECT_EQ(load_u16le(table.data() + at + 20), item["kind"].get<std::uint32_t>());
        at += length;
        lengths[mode] = length;
    }
    // After the last protocol exactly the 39-byte birth entry remains, and all three modes must
    // occur, or one of the assumed lengths would go unchecked.
    EXPECT_EQ(at + 39, table.size());
    EXPECT_EQ(lengths.size(), 3u);
}

TEST(DocumentMetadata, RevisionTableFailures) {
    const json first = context(false).profile["protocols"][0];  // kind 65535, protocol_version
    const auto with = [&](auto edit) {
        json item = first;
        edit(item);
        return item;
    };
    struct Case {
        const char* name;
        json item;
        std::string error;
    };
    const std::string document_guid = format_guid(kDocument);
    // Each case wraps one edited copy of the first protocol in a profile holding only protocols,
    // and an empty expected text means the table was written. The cases show that the kind decides
    // the mode: 65535 needs protocol versions, 0 accepts none but refuses protocol versions, and 2
    // refuses creation and save versions. Text in a version slot and a negative flag both give a
    // range message, which is how a non-integer or negative value is reported.
    const std::vector<Case> cases = {
        {"the item", first, ""},
        {"GUID of the document", with([&](json& i) { i["guid"] = document_guid; }), "birth collides with protocol"},
        {"none with kind 65535", with([](json& i) { i["versions"] = {{"mode", "none"}}; }), "missing protocol versions"},
        {"protocol_version with kind 0", with([](json& i) { i["kind"] = 0u; }), "unexpected protocol versions"},
        {"creation_save_versions with kind 2",
         with([](json& i) { i["kind"] = 2u, i["versions"] = {{"mode", "creation_save_versions"}}; }),
         "unexpected protocol versions"},
        {"none with kind 0", with([](json& i) { i["kind"] = 0u, i["versions"] = {{"mode", "none"}}; }), ""},
        {"mode full", with([](json& i) { i["versions"]["mode"] = "full"; }), "unknown registration mode"},
        {"no versions", with([](json& i) { i.erase("versions"); }), "missing profile text field mode"},
        {"no guid", with([](json& i) { i.erase("guid"); }), "missing profile text field guid"},
        {"nil guid", with([](json& i) { i["guid"] = "00000000-0000-0000-0000-000000000000"; }), "nil profile GUID"},
        {"negative flags", with([](json& i) { i["flags"] = -1; }), "profile integer outside u32"},
        {"kind above u16", with([](json& i) { i["kind"] = 65536u; }), "profile integer outside u16"},
        {"no protocol array", with([](json& i) { i["versions"].erase("protocol"); }), "missing profile array protocol"},
        {"version element as text", with([](json& i) { i["versions"]["protocol"][1] = "1"; }),
         "profile integer outside u32"},
        {"version element above u16", with([](json& i) { i["versions"]["protocol"][1] = 70000u; }),
         "profile integer outside u16"},
        {"creation without save",
         with([](json& i) { i["versions"] = {{"mode", "creation_save_versions"}, {"creation", {0u, 1u, 2u, 3u}}}; }),
         "missing profile array save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json profile = {{"protocols", json::array({c.item})}};
        auto table = write_revision_table(profile, kDocument);
        EXPECT_EQ(table ? std::string() : table.error_text(), c.error);
    }
    EXPECT_EQ(write_revision_table(json::object(), kDocument).error_text(), "missing profile array protocols");
    // A failing protocol ends the whole write.
    ProfileRegistry registry = context(true);
    // Index 3 lies past the protocol the cases above edit, so the collision check reaches later
    // protocols too, and its failure aborts the whole write_document_metadata call.
    registry.profile["protocols"][3]["guid"] = document_guid;
    EXPECT_EQ(write_document_metadata(registry, [] { return kWhen; }).error_text(), "birth collides with protocol");
}

TEST(DocumentMetadata, UfrxReadsAsAPartIdentity) {
    ProfileRegistry registry = context(false);
    registry.database_revision_id[0] ^= 0xFF;  // tell the two identities apart
    const OutputStreams streams = streams_of(registry);
    const Bytes& ufrx = streams.at(std::string(assembly::kUfrxStreamPath));
    EXPECT_EQ(hex(ByteView(ufrx).subspan(126, 16)), hex(ByteView(registry.database_revision_id)));
    EXPECT_EQ(hex(ByteView(ufrx).subspan(146, 16)), hex(ByteView(kDocument)));
    EXPECT_EQ(ufrx[60], 0x1F);
    // The same eight-byte pattern is expected at all three offsets, and streaming at names the
    // offset that failed.
    for (std::size_t at : {288u, 304u, 336u}) EXPECT_EQ(hex(ByteView(ufrx).subspan(at, 8)), "00001f4000000000") << at;
    EXPECT_EQ(hex(ByteView(ufrx).subspan(384, 14)), "1c000000" "04" "00000000" "0f001000" "11");
    EXPECT_EQ(ufrx[430], 18);
    EXPECT_EQ(ufrx[447], 19);
    EXPECT_EQ(ufrx[480], 21);

    // The part-form decoder reads the identity fields back and stops at 168 of the 930 bytes, so
    // the later offsets checked above lie beyond what decode_ufrx consumes.
    StructReader reader{ByteView(ufrx)};
    assembly::UfrxDocument document;
    ASSERT_TRUE(assembly::decode_ufrx(reader, assembly::UfrxForm::part, Limits::hard(), document));
    EXPECT_EQ(document.schema, 15);
    EXPECT_EQ(document.document_id, format_guid(kDocument));
    EXPECT_EQ(document.database_revision_id, format_guid(registry.database_revision_id));
    EXPECT_EQ(document.original_filename, "");
    EXPECT_EQ(reader.pos(), 168u);
}

TEST(DocumentMetadata, TrackingControlSetReadsBack) {
    const OutputStreams streams = streams_of(context(false));
    const Bytes& control = streams.at(std::string(property::kTrackingControlPath));
    // 48 + 188 = 236, the whole stream size expected in the sizes test.
    EXPECT_EQ(load_u32le(control.data() + 48), 188u);
    property::PropertyBudget budget{100000, 16};
    std::vector<Diagnostic> diagnostics;
    auto sets = property::read_property_set_stream(ByteView(control), "doc", property::kTrackingControlPath, budget,
                                                   diagnostics);
    ASSERT_TRUE(sets) << sets.error_text();
    EXPECT_TRUE(diagnostics.empty());
    ASSERT_EQ(sets->size(), 1u);
    const property::PropertySet& set = (*sets)[0];
    EXPECT_EQ(set.fmtid, "d861fb30-3136-11d1-9e92-0060b03c1ca6");
    EXPECT_EQ(set.code_page, 1200);
    EXPECT_EQ(set.status, property::SetStatus::decoded);
    // Properties are indexed by id so the checks do not depend on their stored order. The assert
    // guards the dereferences below.
    std::map<std::uint32_t, const property::Property*> by_pid;
    for (const property::Property& p : set.properties) by_pid[p.pid] = &p;
    ASSERT_TRUE(by_pid.count(255) && by_pid.count(14) && by_pid.count(0x80000000u));
    const auto text_of = [](const property::Property* p) {
        const auto* t = p->value ? std::get_if<property::TextValue>(&p->value->payload) : nullptr;
        return t ? t->value : std::string("<none>");
    };
    EXPECT_EQ(text_of(by_pid[255]), "Design Tracking Control");
    EXPECT_EQ(by_pid[255]->name, "Property Set Name");
    EXPECT_EQ(text_of(by_pid[14]), "1");
}

TEST(DocumentMetadata, AttributeTableRows) {
    const OutputStreams streams = streams_of(context(false));
    const Bytes& table = streams.at(std::string(rse::kDatabaseInterfacesPath));
    // The stream opens with a 16-byte GUID and a u16 of 1, and it closes with another 16-byte GUID
    // that the row walk must stop in front of.
    EXPECT_EQ(hex(ByteView(table).first(18)), "551ae5742f4b185e2b5f2ba095d9e9f7" "0100");
    EXPECT_EQ(hex(ByteView(table).last(16)), "2b6ee4112e4586bafdbe889e85cdb5a3");
    // Walk the rows: GUID, length, name, value kind 1 (one byte) or 4 (a u32).
    std::size_t at = 18;
    std::vector<std::string> names;
    // Each row costs 16 + 4 + length + 4 + value bytes, so Holes (length 5, kind 4) takes 33. The
    // thirteen rows add 312 fixed bytes, 148 name bytes and 22 value bytes, and 18 + 482 + 16 =
    // 516, the size in the sizes test.
    while (at < table.size() - 16) {
        const std::uint32_t length = load_u32le(table.data() + at + 16);
        std::string name(reinterpret_cast<const char*>(table.data() + at + 20), length);
        at += 20 + length;
        const std::uint32_t kind = load_u32le(table.data() + at);
        at += 4 + (kind == 1 ? 1 : 4);
        // c_str() would cut a name at any NUL inside it, while the recorded length keeps the
        // stored byte count.
        names.push_back(name.c_str() + std::string(":") + std::to_string(kind) + ":" + std::to_string(length));
    }
    EXPECT_EQ(at, table.size() - 16);
    EXPECT_EQ(names, (std::vector<std::string>{"HasInterfaces:1:13", "DocumentHasPatients:1:19", "DerivedAssembly:1:15",
                                               "DerivedPart:1:11", "DerivedAlias:1:12", "Holes:4:5", "Patterns:4:8",
                                               "Threads:1:7", "BreakLinkMember:1:15", "Desel:1:5", "Sick:1:4",
                                               "HasCrossPartRefs:1:16", "LicenseType:4:18"}));
}

TEST(DocumentMetadata, Utf16Terminated) {
    // The leading u32 counts UTF-16 units including the terminator: 1 for the empty string, 2 for
    // "1", and 3 for a four-byte UTF-8 character, which becomes a surrogate pair.
    EXPECT_EQ(hex(ByteView(encode_utf16_terminated(""))), "01000000" "0000");
    EXPECT_EQ(hex(ByteView(encode_utf16_terminated("1"))), "02000000" "3100" "0000");
    EXPECT_EQ(hex(ByteView(encode_utf16_terminated("\xF0\x9F\x98\x80"))), "03000000" "3dd800de" "0000");
}

}  // namespace
}  // namespace plenwick::write
