/*
 * Checks the document inventory that inspect_document builds from compound files made by the test
 * kit. It covers kind identification from the root CLSID and the segment registry, the census of
 * RSeDb headers that gates the registry, property-set streams under an aggregate byte budget, and
 * the JSON key order. Each test builds a layout and inspects it with hard limits unless one budget
 * is narrowed. It then reads statuses through word() and diagnostics by code, using two helpers:
 * one lists codes in order, the other finds the first match.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/json_writer.hpp"
#include "inspect/read_document.hpp"
#include "support/cfb_builder.hpp"
#include "support/document_builder.hpp"
#include "support/property_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::inspect {
namespace {

using testkit::DatabaseLayout;
using testkit::DocumentKind;
using testkit::DocumentLayout;

// Inspection failure is recorded as a non-fatal gtest failure and a default result is returned, so
// later expectations in the same test still run.
DocumentReadResult inspect_ok(const Bytes& doc, const Limits& limits = Limits::hard()) {
    auto result = inspect_document(doc, "doc", limits);
    if (!result) ADD_FAILURE() << result.error_text();
    return result ? std::move(*result) : DocumentReadResult{};
}

// Codes keep their emission order, so tests can compare the whole list or its last entries.
std::vector<std::string> codes(const DocumentInventory& inv) {
    std::vector<std::string> out;
    for (const auto& d : inv.diagnostics) out.push_back(d.code);
    return out;
}

// Returns the first diagnostic with the code, or nullptr; later duplicates are not seen.
const Diagnostic* find_code(const DocumentInventory& inv, std::string_view code) {
    for (const auto& d : inv.diagnostics)
        if (d.code == code) return &d;
    return nullptr;
}

// The default layout is a part: one schema-31 database named Part1 and two registered segments.
// The CLSID alone identifies it, and the only diagnostic is the state note, because inspection
// does not attempt geometry.
TEST(DocumentInventory, FullPartIsIdentifiedAndDecoded) {
    const Bytes doc = testkit::build_document(DocumentLayout{});
    const DocumentReadResult r = inspect_ok(doc);
    const DocumentInventory& inv = r.document;
    EXPECT_EQ(word(r.kind), "part");
    EXPECT_EQ(word(inv.identification.kind), "part");
    EXPECT_EQ(word(inv.identification.status), "identified");
    EXPECT_EQ(word(inv.identification.basis), "observed_root_clsid");
    EXPECT_EQ(inv.identification.root_clsid, "4d29b490-49b2-11d0-93c3-7e0706000000");
    ASSERT_EQ(inv.databases.size(), 1u);
    EXPECT_EQ(word(inv.databases[0].status), "decoded");
    EXPECT_EQ(inv.databases[0].name, "Part1");
    EXPECT_EQ(inv.databases[0].schema, 31u);
    ASSERT_EQ(inv.segments.size(), 2u);
    EXPECT_EQ(inv.segments[0].kind, "PmBrepSegmentType");
    EXPECT_EQ(inv.segments[0].major, 31);
    EXPECT_EQ(inv.segments[0].source.stream, "/RSeStorage/RSeSegInfo");
    // The segment's evidence is a non-empty byte range inside the registry stream.
    EXPECT_LT(inv.segments[0].source.start_offset, inv.segments[0].source.end_offset);
    EXPECT_EQ(inv.property_sets.size(), 3u);
    EXPECT_EQ(inv.thumbnails.size(), 1u);
    EXPECT_EQ(word(inv.stages.properties), "decoded");
    EXPECT_EQ(word(inv.stages.registry), "decoded");
    EXPECT_EQ(word(inv.stages.identification), "identified");
    EXPECT_EQ(word(inv.stages.geometry), "not_attempted");
    EXPECT_EQ(inv.geometry_profile.rse_db_schema, 31u);
    EXPECT_EQ(codes(inv), std::vector<std::string>{"document.state_unresolved"});
}

TEST(DocumentInventory, KindFromClsidAndRegistry) {
    // The kind written into the root CLSID, the segment types registered, and the identification
    // and conflict flag that are expected.
    struct Case {
        const char* name;
        DocumentKind clsid_kind;
        std::vector<std::string> segment_types;
        const char* kind;
        const char* status;
        const char* basis;
        bool conflict;
    };
    // The rows give the rule. A non-nil CLSID wins unless the registry names another kind, which
    // yields unknown and conflicting. With a nil CLSID the registry decides, and AmDc ranks above
    // PmBrep. A DlDocDc segment decides nothing, so the CLSID or unknown stands.
    const Case cases[] = {
        {"part clsid, assembly registry", DocumentKind::part, {"PmBrepSegmentType", "AmDcSegmentType"}, "unknown",
         "conflicting", "observed_root_clsid", true},
        {"nil clsid, part registry", DocumentKind::other, {"PmBrepSegmentType"}, "part", "identified", "rse_registry",
         false},
        {"nil clsid, assembly outranks part", DocumentKind::other, {"PmBrepSegmentType", "AmDcSegmentType"},
         "assembly", "identified", "rse_registry", false},
        {"drawing clsid, neutral registry", DocumentKind::drawing, {"DlDocDcSegmentType"}, "drawing", "identified",
         "observed_root_clsid", false},
        {"nil clsid, neutral registry", DocumentKind::other, {"DlDocDcSegmentType"}, "unknown", "unknown",
         "unresolved", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentLayout layout;
        layout.kind = c.clsid_kind;
        // Seeds step by 20 from 1, giving 21 and 41, so each segment gets a distinct GUID.
        std::uint8_t seed = 1;
        for (const auto& type : c.segment_types) {
            testkit::rse::SegmentLayout s;
            s.name = type;
            s.type_name = type;
            s.segment_id = testkit::rse::guid_from_seed(seed += 20);
            layout.segments.push_back(s);
        }
        const DocumentInventory inv = inspect_ok(testkit::build_document(layout)).document;
        EXPECT_EQ(word(inv.identification.kind), c.kind);
        EXPECT_EQ(word(inv.identification.status), c.status);
        EXPECT_EQ(word(inv.identification.basis), c.basis);
        EXPECT_EQ(word(inv.stages.identification), c.status);
        // Only the conflicting row gets the warning, and its evidence points at the registry
        // stream.
        const Diagnostic* conflict = find_code(inv, "document.kind_conflict");
        EXPECT_EQ(conflict != nullptr, c.conflict);
        if (conflict) {
            EXPECT_EQ(conflict->message, "Root CLSID and registry document kind disagree; geometry is not admitted");
            ASSERT_TRUE(conflict->source.has_value());
            EXPECT_EQ(conflict->source->stream, "/RSeStorage/RSeSegInfo");
        }
    }
}

TEST(DocumentInventory, DatabaseCensusGatesTheRegistry) {
    // The raw RSeDb headers to store, the status expected for each, and the messages of the two
    // warnings that may appear.
    struct Case {
        const char* name;
        std::vector<Bytes> headers;
        std::vector<const char*> statuses;
        const char* warning;  // message of rse.database_unavailable, or nullptr
        const char* selection;  // message of rse.database_selection_unavailable, or nullptr
    };
    DatabaseLayout db31;
    const Bytes header31 = testkit::database_header(db31);
    // The valid header is 66 bytes; two extra bytes make 68. The header then decodes but leaves an
    // unconsumed suffix, which is what the message reports.
    Bytes trailing = header31;
    trailing.push_back(0);
    trailing.push_back(0);
    // No row has a usable schema-31 database, so each one gets the selection warning. Only a
    // damaged or unsupported header also gets rse.database_unavailable; an empty list gets only
    // the selection warning.
    const Case cases[] = {
        {"none", {}, {}, nullptr,
         "Registry requires every RSeDb to use the supported schema; found 0 database candidates"},
        {"10 bytes", {Bytes(10)}, {"unavailable"}, "truncated structure at byte 0",
         "Registry requires every RSeDb to use the supported schema; found 1 database candidates"},
        {"schema 30", {testkit::database_header({"", 30, u""})}, {"unsupported"}, "unsupported RSeDb schema 30",
         "Registry requires every RSeDb to use the supported schema; found 1 database candidates"},
        {"trailing bytes", {trailing}, {"unavailable"}, "unconsumed structure suffix at 66 of 68",
         "Registry requires every RSeDb to use the supported schema; found 1 database candidates"},
        {"cut after the schema", {Bytes(header31.begin(), header31.begin() + 30)}, {"unavailable"},
         "truncated structure at byte 20",
         "Registry requires every RSeDb to use the supported schema; found 1 database candidates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentLayout layout;
        layout.databases.clear();
        // The layout's own databases were cleared, so these headers, stored as
        // /RSeStorage/V1/RSeDb, V2 and so on, are the only candidates.
        for (std::size_t i = 0; i < c.headers.size(); ++i)
            layout.extra_streams.emplace_back(fmt::format("/RSeStorage/V{}/RSeDb", i + 1), c.headers[i]);
        const DocumentInventory inv = inspect_ok(testkit::build_document(layout)).document;
        ASSERT_EQ(inv.databases.size(), c.statuses.size());
        for (std::size_t i = 0; i < c.statuses.size(); ++i) EXPECT_EQ(word(inv.databases[i].status), c.statuses[i]);
        const Diagnostic* w = find_code(inv, "rse.database_unavailable");
        // An empty expected string means the warning must be absent.
        EXPECT_EQ(w ? w->message : "", c.warning ? c.warning : "");
        const Diagnostic* sel = find_code(inv, "rse.database_selection_unavailable");
        if (c.selection) {
            ASSERT_NE(sel, nullptr);
            EXPECT_EQ(sel->message, c.selection);
            // A refused registry lists no segments and leaves rse_db_schema null in the profile.
            EXPECT_EQ(word(inv.stages.registry), "unavailable");
            EXPECT_TRUE(inv.segments.empty());
            EXPECT_FALSE(inv.geometry_profile.rse_db_schema.has_value());
        }
    }
}

// Fields decoded before the unconsumed suffix is found stay on the record, while the status still
// turns unavailable.
TEST(DocumentInventory, TrailingHeaderBytesKeepSchemaAndName) {
    DatabaseLayout db31;
    Bytes trailing = testkit::database_header(db31);
    trailing.insert(trailing.end(), {0, 0});
    DocumentLayout layout;
    layout.databases.clear();
    layout.extra_streams.emplace_back("/RSeStorage/V1/RSeDb", trailing);
    const DocumentInventory inv = inspect_ok(testkit::build_document(layout)).document;
    ASSERT_EQ(inv.databases.size(), 1u);
    EXPECT_EQ(inv.databases[0].schema, 31u);
    EXPECT_EQ(inv.databases[0].name, "Part1");
    EXPECT_EQ(word(inv.databases[0].status), "unavailable");
}

// Both schema-31 databases decode, but the registry cannot be bound to one of them, and the AmDc
// segment conflicts with the part CLSID. The tail of the code list gives the order: kind conflict,
// binding unresolved, then the state note. Both segments are still listed.
TEST(DocumentInventory, TwoDecodedDatabasesLeaveTheBindingUnresolved) {
    DocumentLayout layout;
    layout.kind = DocumentKind::part;
    layout.databases.push_back({"/RSeStorage/V2/RSeDb", 31, u"Other"});
    layout.segments = testkit::default_segments(DocumentKind::part);
    layout.segments[1].type_name = "AmDcSegmentType";
    const DocumentInventory inv = inspect_ok(testkit::build_document(layout)).document;
    const auto c = codes(inv);
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c[c.size() - 3], "document.kind_conflict");
    EXPECT_EQ(c[c.size() - 2], "rse.database_binding_unresolved");
    EXPECT_EQ(c.back(), "document.state_unresolved");
    EXPECT_EQ(inv.segments.size(), 2u);
}

// The budget is compared with the raw stream sizes, and the thumbnail is turned off so that
// exactly two streams count.
TEST(DocumentInventory, PropertyStreamsUnderTheAggregateBudget) {
    testkit::DocumentProperties no_thumbnail;
    no_thumbnail.thumbnail = false;
    const auto streams = testkit::property_streams(no_thumbnail);
    ASSERT_EQ(streams.size(), 2u);
    DocumentLayout layout;
    layout.properties = no_thumbnail;
    const Bytes doc = testkit::build_document(layout);
    const std::uint64_t both = streams[0].second.size() + streams[1].second.size();
    Limits limits = Limits::hard();
    limits.max_property_bytes = both;  // exactly the sum: both are read
    EXPECT_TRUE(inspect_ok(doc, limits).document.unparsed_property_streams.empty());

    // When the budget is short, the second stream is refused before parsing: it keeps no raw data,
    // its evidence starts at offset 0 and shares the warning's source, and one refusal makes the
    // stage partial.
    limits.max_property_bytes = both - 1;  // one byte short: the later stream is refused
    const DocumentInventory inv = inspect_ok(doc, limits).document;
    ASSERT_EQ(inv.unparsed_property_streams.size(), 1u);
    const auto& refused = inv.unparsed_property_streams[0];
    EXPECT_EQ(word(refused.status), "unavailable");
    EXPECT_FALSE(refused.raw_data.has_value());
    EXPECT_EQ(refused.source.start_offset, 0u);
    const Diagnostic* w = find_code(inv, "property.stream_unavailable");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->message, "aggregate property-stream byte limit exceeded");
    EXPECT_EQ(w->source, refused.source);
    EXPECT_EQ(inv.property_sets.size(), 1u);
    EXPECT_EQ(word(inv.stages.properties), "partial");
}

TEST(DocumentInventory, SetThatDecodesPartlyMakesThePropertiesStagePartial) {
    // A section without its code page reads, but only partly; no stream is
    // left unparsed, so the set's own status decides the stage.
    namespace props = testkit::props;
    props::StreamLayout stream;
    // The section carries only property id 2, a VT_I4 holding 7, under the SummaryInformation
    // format id.
    stream.sections.push_back({std::string(props::kSummaryInformation), {{2, props::typed(props::VT_I4, props::le32(7))}}});
    DocumentLayout layout;
    layout.properties.reset();
    layout.extra_streams = {{"/\x05SummaryInformation", props::build_property_set_stream(stream).bytes}};
    const DocumentInventory inv = inspect_ok(testkit::build_document(layout)).document;
    ASSERT_EQ(inv.property_sets.size(), 1u);
    EXPECT_EQ(inv.property_sets[0].status, property::SetStatus::partial);
    EXPECT_TRUE(inv.unparsed_property_streams.empty());
    EXPECT_EQ(word(inv.stages.properties), "partial");
}

TEST(DocumentInventory, LaterSmallerStreamStillFits) {
    // Streams: a big one, one that no longer fits, and a small one that does.
    Bytes small_version = testkit::property_streams({})[1].second;
    DocumentLayout layout;
    layout.properties.reset();
    // A uses 100 bytes of the budget, leaving exactly C's size. B is one byte larger than that and
    // is refused, and C still fits. The budget skips a stream that does not fit and keeps reading,
    // and a malformed stream still uses its share.
    layout.extra_streams = {{"/\x05" "A", Bytes(100, 0)}, {"/\x05" "B", Bytes(small_version.size() + 1, 0)}, {"/\x05" "C", small_version}};
    Limits limits = Limits::hard();
    limits.max_property_bytes = 100 + small_version.size();
    const DocumentInventory inv = inspect_ok(testkit::build_document(layout), limits).document;
    ASSERT_EQ(inv.unparsed_property_streams.size(), 2u);
    EXPECT_EQ(word(inv.unparsed_property_streams[0].status), "malformed");  // 100 zero bytes
    EXPECT_EQ(word(inv.unparsed_property_streams[1].status), "unavailable");
    EXPECT_EQ(inv.unparsed_property_streams[1].source.stream, "/\x05" "B");
    EXPECT_EQ(inv.property_sets.size(), 1u);
}

// A stream is read when its own name or a parent storage name starts with 0x05; a plain root
// stream is skipped entirely. Writing 2 at byte 2 of the header gives version 2, which is
// unsupported: that stream keeps its raw bytes and raises a profile warning.
TEST(DocumentInventory, PropertyStreamDetectionAndVersions) {
    Bytes version2 = testkit::property_streams({})[1].second;
    version2[2] = 2;
    Bytes version1 = testkit::property_streams({})[1].second;
    DocumentLayout layout;
    layout.properties.reset();
    layout.extra_streams = {
        {"/\x05Stg/CONTENTS", version1},  // inside a 0x05 storage: read
        {"/CONTENTS", version1},           // at the root: not a property stream
        {"/\x05V2", version2},
    };
    const DocumentInventory inv = inspect_ok(testkit::build_document(layout)).document;
    ASSERT_EQ(inv.property_sets.size(), 1u);
    EXPECT_EQ(inv.property_sets[0].stream, "/\x05Stg/CONTENTS");
    ASSERT_EQ(inv.unparsed_property_streams.size(), 1u);
    EXPECT_EQ(word(inv.unparsed_property_streams[0].status), "unsupported");
    EXPECT_EQ(inv.unparsed_property_streams[0].raw_data, version2);
    const Diagnostic* w = find_code(inv, "property.profile_unsupported");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->message, "Unsupported property-set version 2");
}

// With no property streams the stage reads missing, and the diagnostic is only info.
TEST(DocumentInventory, NoPropertyStreamsIsMissing) {
    DocumentLayout layout;
    layout.properties.reset();
    const DocumentInventory inv = inspect_ok(testkit::build_document(layout)).document;
    EXPECT_EQ(word(inv.stages.properties), "missing");
    const Diagnostic* d = find_code(inv, "property.sets_missing");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->severity, "info");
    EXPECT_EQ(d->message, "No property-set streams are present");
}

// Removing properties, registry and databases leaves a minimal inventory. The expected text fixes
// the key order of every object and shows absent fields written as null rather than left out. The
// diagnostics come in order: properties missing, database selection, then the state note.
TEST(DocumentInventory, JsonKeepsTheDeclaredKeyOrder) {
    DocumentLayout layout;
    layout.properties.reset();
    layout.registry = false;
    layout.databases.clear();
    const DocumentReadResult r = inspect_ok(testkit::build_document(layout));
    JsonWriter w;
    write_json(w, r.document);
    EXPECT_EQ(w.text(),
              R"({"api_version":1,"identification":{"kind":"part","status":"identified","basis":"observed_root_clsid",)"
              R"("root_clsid":"4d29b490-49b2-11d0-93c3-7e0706000000"},"databases":[],"segments":[],)"
              R"("property_sets":[],"unparsed_property_streams":[],"thumbnails":[],"diagnostics":[)"
              R"({"code":"property.sets_missing","severity":"info","message":"No property-set streams are present",)"
              R"("source":null,"record":null,"fmtid":null,"pid":null,"profile":null},)"
              R"({"code":"rse.database_selection_unavailable","severity":"warning","message":"Registry requires )"
              R"(every RSeDb to use the supported schema; found 0 database candidates","source":null,"record":null,)"
              R"("fmtid":null,"pid":null,"profile":null},{"code":"document.state_unresolved","severity":"info",)"
              R"("message":"Properties are stored observations. Effective Model State values and all-state )"
              R"(inheritance have not been established","source":null,"record":null,"fmtid":null,"pid":null,)"
              R"("profile":null}],"stages":{"identification":"identified","properties":"missing",)"
              R"("registry":"unavailable","geometry":"not_attempted","conversion":"not_attempted",)"
              R"("state":"unresolved","references":"not_decoded"},"geometry_profile":{"rse_db_schema":null,)"
              R"("segment_major":null,"sab_version":null}})");
}

}  // namespace
}  // namespace plenwick::inspect
