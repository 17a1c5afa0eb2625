/*
 * Exercises inspect_assembly_document on synthetic documents from the testkit builders. Most tests
 * start from placed_assembly(n), change its UFRx occurrences, references, identity and placement
 * records, databases or limits, and then compare occurrence statuses and 'code: message'
 * diagnostics with expected lists through the helpers below. assembly_with_segments works one
 * level lower, letting a test change a segment's registry entry, Meta stream or bulk stream before
 * the document is packed. Some tests also check fragments of serialize_assembly_inspection output
 * and the byte spans that diagnostics and the UFRx result report.
 */
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "assembly/assembly_inspection.hpp"
#include "support/assembly_builder.hpp"
#include "support/document_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::assembly {
namespace {

using namespace testkit::assembly;
using testkit::DocumentKind;
using testkit::DocumentLayout;
namespace trse = testkit::rse;

// Inspects under the source name doc.iam; a call error is recorded as a test failure and an empty
// inspection is returned, so later expectations still run and fail on its contents.
AssemblyInspection inspect(const Bytes& data, const Limits& limits = Limits::hard()) {
    auto result = inspect_assembly_document(data, "doc.iam", limits);
    if (!result.ok()) ADD_FAILURE() << result.error_text();
    return result.ok() ? std::move(*result) : AssemblyInspection{};
}

// Flattens each diagnostic to 'code: message', the form the expected warning lists use.
std::vector<std::string> messages(const AssemblyInspection& in) {
    std::vector<std::string> out;
    for (const Diagnostic& d : in.diagnostics) out.push_back(d.code + ": " + d.message);
    return out;
}

// One status word per occurrence, in occurrence order.
std::vector<std::string> statuses(const AssemblyInspection& in) {
    std::vector<std::string> out;
    for (const AssemblyOccurrence& o : in.occurrences) out.emplace_back(word(o.status));
    return out;
}

// An assembly whose segment streams a test may change before they are packed.
Bytes assembly_with_segments(const AssemblyLayout& layout,
                             const std::function<void(std::vector<trse::SegmentStreams>&)>& mutate) {
    // Each segment's streams are built from the layout's identity and placement records and then
    // handed to mutate before anything is packed.
    std::vector<trse::SegmentStreams> segments;
    for (const trse::SegmentLayout& s : record_segments(layout.identities, layout.placements))
        segments.push_back(trse::segment_streams(s));
    mutate(segments);
    DocumentLayout doc;
    doc.kind = DocumentKind::assembly;
    doc.databases = layout.databases;
    // The registry stream is built below from the mutated entries, so changes to an entry's name,
    // major or id reach the registry.
    doc.registry = false;
    std::vector<trse::RegistryEntryLayout> entries;
    for (const auto& s : segments) entries.push_back(s.entry);
    doc.extra_streams.emplace_back("/RSeStorage/RSeSegInfo", trse::registry_stream(entries));
    for (const auto& s : segments) {
        // An emptied path leaves that stream out of the document, which the no Meta stream case
        // relies on.
        if (!s.meta_path.empty()) doc.extra_streams.emplace_back(s.meta_path, s.meta);
        if (!s.bulk_path.empty()) doc.extra_streams.emplace_back(s.bulk_path, s.bulk);
    }
    // The UFRx stream is taken unchanged from the layout.
    doc.extra_streams.emplace_back("/UFRxDoc", testkit::ufrx::build_ufrx(layout.ufrx));
    return testkit::build_document(doc);
}

TEST(AssemblyInspection, PlacedAssemblyResolvesEveryOccurrence) {
    const Bytes data = build_assembly(placed_assembly(3));
    AssemblyInspection in = inspect(data);
    EXPECT_EQ(in.kind, inspect::DocumentKind::assembly);
    EXPECT_EQ(in.status, InspectionStatus::decoded_subset) << testing::PrintToString(messages(in));
    EXPECT_TRUE(in.diagnostics.empty());
    EXPECT_EQ(in.ufrx.status, UfrxStatus::decoded_subset);
    ASSERT_EQ(in.occurrences.size(), 3u);
    // The third occurrence's placement stores 3.0 cm of x translation, which the inspection
    // reports as 30.0 mm.
    const AssemblyOccurrence& third = in.occurrences[2];
    EXPECT_EQ(third.status, OccurrenceStatus::resolved);
    EXPECT_EQ(third.name, "Bracket:3");
    EXPECT_EQ(third.suppressed, false);
    ASSERT_TRUE(third.local_transform_mm && third.placement && third.identity);
    EXPECT_EQ(third.local_transform_mm->at(0, 3), 30.0);
    EXPECT_EQ(third.local_transform_mm->at(1, 3), 60.0);
    EXPECT_EQ(third.local_transform_mm->at(2, 3), -30.0);
    EXPECT_EQ(third.local_transform_mm->at(0, 1), -1.0);  // the quarter turn, unscaled
    EXPECT_EQ(third.placement->transform_cm.at(0, 3), 3.0);
    // A major of 30 is rejected in SegmentProblemsBecomeWarnings, so 31 here is what lets the
    // placement resolve.
    EXPECT_EQ(third.identity->evidence.segment->segment_major, 31);

    // The JSON checks look for fixed fragments: the header, the status pair, the third
    // occurrence's matrix with its source in the /UFRxDoc stream, and a record source in an
    // inflated stream.
    auto json = serialize_assembly_inspection(in);
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(json->rfind("{\"api_version\":1,\"source_id\":\"doc.iam\",\"source_sha256\":\"", 0), 0u);
    EXPECT_NE(json->find("\"status\":\"decoded_subset\",\"current_state\":\"unverified\",\"ufrx\":{\"status\":"
                         "\"decoded_subset\",\"schema\":15,"),
              std::string::npos);
    EXPECT_NE(json->find("\"local_transform_mm\":[[0.0,-1.0,0.0,30.0],[1.0,0.0,0.0,60.0],[0.0,0.0,1.0,-30.0],"
                         "[0.0,0.0,0.0,1.0]],\"source\":{\"source_id\":\"doc.iam\",\"stream\":\"/UFRxDoc\","
                         "\"byte_domain\":\"cfb_stream\""),
              std::string::npos);
    EXPECT_NE(json->find("\"byte_domain\":\"inflated_stream\""), std::string::npos);
    EXPECT_NE(json->find("\"save_version\":[0,0,31,0,1,0,0,0]"), std::string::npos);
}

TEST(AssemblyInspection, PartDecodesItsIdentityOnly) {
    testkit::ufrx::UfrxOffsets offsets;
    // This stream is built only for its offsets and size, which the test expects to match the
    // /UFRxDoc inside part_with_ufrx().
    const Bytes stream = testkit::ufrx::build_ufrx(testkit::ufrx::part_ufrx(), &offsets);
    AssemblyInspection in = inspect(testkit::build_document(part_with_ufrx()));
    EXPECT_EQ(in.kind, inspect::DocumentKind::part);
    EXPECT_EQ(in.status, InspectionStatus::decoded_subset);
    EXPECT_EQ(in.ufrx.status, UfrxStatus::identity_only);
    EXPECT_TRUE(in.occurrences.empty());
    EXPECT_TRUE(in.diagnostics.empty());
    // A part decodes only its identity; everything from identity_end to the end of the stream
    // stays in the opaque tail.
    EXPECT_EQ(in.ufrx.opaque_tail, (StreamSpan{offsets.identity_end, stream.size()}));
}

TEST(AssemblyInspection, DocumentsOutsideTheGateAreNoError) {
    DocumentLayout drawing;
    drawing.kind = DocumentKind::drawing;
    AssemblyLayout conflicting = placed_assembly(1);
    conflicting.kind = DocumentKind::part;  // part class, assembly registry
    // Both a drawing and a part whose registry describes an assembly stop at the kind gate with
    // the same single warning and no UFRx reading.
    for (const Bytes& data : {testkit::build_document(drawing), build_assembly(conflicting)}) {
        AssemblyInspection in = inspect(data);
        EXPECT_EQ(in.status, InspectionStatus::unavailable);
        EXPECT_EQ(in.ufrx.status, UfrxStatus::empty);
        EXPECT_TRUE(in.occurrences.empty());
        EXPECT_EQ(messages(in),
                  std::vector<std::string>{"assembly.document_kind: only IPT/IAM saved references are admitted"});
        auto json = serialize_assembly_inspection(in);
        // An unread UFRx stream serializes with an empty status, a null schema and no sections.
        EXPECT_NE(json->find("\"ufrx\":{\"status\":\"\",\"schema\":null,\"sections\":[]"), std::string::npos);
    }
    EXPECT_EQ(inspect(testkit::build_document(drawing)).kind, inspect::DocumentKind::drawing);
}

TEST(AssemblyInspection, ReadPipelineErrorsEndTheCall) {
    const Bytes data = build_assembly(placed_assembly(1));
    // An empty source identifier and a file above max_file_bytes end the call with an error rather
    // than a diagnostic.
    EXPECT_EQ(inspect_assembly_document(data, "", Limits::hard()).error_text(), "source identifier is empty");
    Limits small = Limits::hard();
    small.max_file_bytes = data.size() - 1;
    EXPECT_EQ(inspect_assembly_document(data, "doc.iam", small).error_text(), "file byte limit exceeded");
    // The limit is inclusive: a file of exactly max_file_bytes is read.
    small.max_file_bytes = data.size();
    EXPECT_TRUE(inspect_assembly_document(data, "doc.iam", small).ok());
}

TEST(AssemblyInspection, UnreadableUfrxStream) {
    // Without the stream the inspection is unavailable, and its one diagnostic carries no source
    // span.
    DocumentLayout part;  // no /UFRxDoc
    AssemblyInspection in = inspect(testkit::build_document(part));
    EXPECT_EQ(in.status, InspectionStatus::unavailable);
    EXPECT_EQ(in.ufrx.status, UfrxStatus::empty);
    ASSERT_EQ(in.diagnostics.size(), 1u);
    EXPECT_EQ(in.diagnostics[0].code, "assembly.ufrx_unavailable");
    EXPECT_EQ(in.diagnostics[0].message.rfind("/UFRxDoc: ", 0), 0u);
    EXPECT_EQ(in.diagnostics[0].source, std::nullopt);

    const Bytes stream = testkit::ufrx::build_ufrx(testkit::ufrx::part_ufrx());
    const Bytes data = testkit::build_document(part_with_ufrx());
    // Setting either the property byte cap or the stream byte cap one byte below the stream's size
    // gives the same stream byte limit warning.
    for (bool property_cap : {true, false}) {
        Limits limits = Limits::hard();
        (property_cap ? limits.max_property_bytes : limits.max_stream_bytes) = stream.size() - 1;
        in = inspect(data, limits);
        EXPECT_EQ(messages(in), std::vector<std::string>{"assembly.ufrx_unavailable: stream byte limit: /UFRxDoc"});
        EXPECT_EQ(in.status, InspectionStatus::unavailable);
    }
}

TEST(AssemblyInspection, FailureInsideTheThirdOccurrence) {
    AssemblyLayout layout = placed_assembly(3);
    layout.ufrx.occurrences[2].marker = 1;  // after the title, so the third is listed
    testkit::ufrx::UfrxOffsets offsets;
    const Bytes stream = testkit::ufrx::build_ufrx(layout.ufrx, &offsets);
    AssemblyInspection in = inspect(build_assembly(layout));
    EXPECT_EQ(in.status, InspectionStatus::unavailable);
    EXPECT_EQ(in.ufrx.status, UfrxStatus::unavailable);
    // Once the UFRx decode fails, no occurrence gets an identity, so all three report
    // unresolved_identity.
    EXPECT_EQ(statuses(in), std::vector<std::string>(3, "unresolved_identity"));
    EXPECT_EQ(in.occurrences[2].identity, std::nullopt);
    ASSERT_EQ(in.diagnostics.size(), 1u);  // no segment record was read
    EXPECT_EQ(in.diagnostics[0].message, "expected 0x2080, got 0x1");
    const std::uint64_t failing = in.ufrx.occurrences[2].source.end + 2;  // after the marker word
    EXPECT_EQ(in.diagnostics[0].source->start_offset, failing);
    EXPECT_EQ(in.diagnostics[0].source->end_offset, stream.size());
    // The opaque tail starts where decoding failed, at the same offset the diagnostic reports.
    EXPECT_EQ(in.ufrx.opaque_tail, (StreamSpan{failing, stream.size()}));
}

TEST(AssemblyInspection, DatabaseBindingMustBeOneSchema31Database) {
    struct Case {
        const char* name;
        std::vector<testkit::DatabaseLayout> databases;
    };
    // No database, two databases, and one of schema 30 all leave the binding unresolved with the
    // same warning.
    const Case cases[] = {
        {"none", {}},
        {"two", {testkit::DatabaseLayout{}, testkit::DatabaseLayout{.path = "/RSeStorage/V2/RSeDb"}}},
        {"schema 30", {testkit::DatabaseLayout{.schema = 30}}},
    };
    for (const Case& c : cases) {
        AssemblyLayout layout = placed_assembly(2);
        layout.databases = c.databases;
        AssemblyInspection in = inspect(build_assembly(layout));
        // A database problem downgrades the result to partial, not to unavailable.
        EXPECT_EQ(in.status, InspectionStatus::partial) << c.name;
        EXPECT_EQ(statuses(in), std::vector<std::string>(2, "unresolved_identity")) << c.name;
        EXPECT_EQ(messages(in), std::vector<std::string>{"assembly.records_unavailable: assembly requires one "
                                                         "schema-31 database; binding is unresolved"})
            << c.name;
    }
}

TEST(AssemblyInspection, JoinBindsUniqueKeysOnly) {
    struct Case {
        const char* name;
        std::function<void(AssemblyLayout&)> mutate;
        std::vector<std::string> statuses;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"two occurrences share an id",
         [](AssemblyLayout& s) {
             // The second occurrence takes id 1, and dropping the last identity and placement
             // leaves one record of each for that shared id.
             s.ufrx.occurrences[1].occurrence_id = 1;
             s.identities.pop_back();
             s.placements.pop_back();
         },
         {"ambiguous_occurrence", "ambiguous_occurrence"},
         {"assembly.unjoined_record: AmDc occurrence 1 has no unique UFRx owner",
          "assembly.unjoined_record: AmGraphics occurrence 1 has no unique UFRx owner"}},
        {"two references share an id",
         [](AssemblyLayout& s) { s.ufrx.references.push_back(s.ufrx.references[0]); },
         {"unresolved_reference", "unresolved_reference"},
         {"assembly.reference_count: reference 1 is duplicated or occurrence count disagrees",
          "assembly.reference_count: reference 1 is duplicated or occurrence count disagrees"}},
        {"stored occurrence count disagrees", [](AssemblyLayout& s) { s.ufrx.references[0].occurrence_count = 3; },
         {"resolved", "resolved"},
         {"assembly.reference_count: reference 1 is duplicated or occurrence count disagrees"}},
        {"two identity records for one id",
         [](AssemblyLayout& s) { s.identities.push_back(s.identities[0]); },
         {"unresolved_identity", "resolved"}, {}},
        {"no placement record", [](AssemblyLayout& s) { s.placements.erase(s.placements.begin()); },
         {"unresolved_placement", "resolved"}, {}},
        {"translation that overflows in millimetres",
         [](AssemblyLayout& s) { s.placements[1].transform.matrix.at(0, 3) = 1e308; },
         {"resolved", "invalid_transform"}, {}},
        {"records of an unknown occurrence",
         [](AssemblyLayout& s) {
             // Both records of the second occurrence move to id 7, which no occurrence has, so
             // they are reported as unjoined.
             s.identities[1].occurrence_id = 7;
             s.placements[1].occurrence_id = 7;
         },
         {"resolved", "unresolved_identity"},
         {"assembly.unjoined_record: AmDc occurrence 7 has no unique UFRx owner",
          "assembly.unjoined_record: AmGraphics occurrence 7 has no unique UFRx owner"}},
        {"no occurrences and no records",
         [](AssemblyLayout& s) {
             // Replaces the layout with an assembly that has no occurrences and no records.
             s = placed_assembly(0);
         },
         {}, {}},
    };
    // Each case starts from a fresh two-occurrence assembly and applies its own change.
    for (const Case& c : cases) {
        AssemblyLayout layout = placed_assembly(2);
        c.mutate(layout);
        AssemblyInspection in = inspect(build_assembly(layout));
        EXPECT_EQ(statuses(in), c.statuses) << c.name;
        EXPECT_EQ(messages(in), c.warnings) << c.name;
        // decoded_subset only without warnings and with every occurrence resolved; the two
        // identity records case has no warning but one unresolved occurrence, so it expects
        // partial.
        const bool clean = c.warnings.empty() && all_occurrences_resolved(in.occurrences);
        EXPECT_EQ(in.status, clean ? InspectionStatus::decoded_subset : InspectionStatus::partial) << c.name;
    }
}

TEST(AssemblyInspection, JoinCarriesRecordsAndSuppressionWhateverTheStatus) {
    AssemblyLayout layout = placed_assembly(2);
    layout.ufrx.occurrences[1].occurrence_id = 1;  // both ambiguous, one record of each kind for id 1
    // With this state word, both occurrences report suppressed true, even though both are
    // ambiguous and get no transform.
    layout.ufrx.references[0].state = {0x2000, 0};
    AssemblyInspection in = inspect(build_assembly(layout));
    for (const AssemblyOccurrence& o : in.occurrences) {
        EXPECT_EQ(o.status, OccurrenceStatus::ambiguous_occurrence);
        EXPECT_TRUE(o.identity && o.placement);
        EXPECT_EQ(o.suppressed, true);
        EXPECT_EQ(o.local_transform_mm, std::nullopt);
    }
    layout = placed_assembly(1);
    // A different state word gives suppressed false, and the 1e308 z translation makes the
    // transform invalid while the placement record stays attached.
    layout.ufrx.references[0].state = {0xdfff, 0};
    layout.placements[0].transform.matrix.at(2, 3) = 1e308;
    in = inspect(build_assembly(layout));
    EXPECT_EQ(in.occurrences[0].suppressed, false);
    EXPECT_EQ(in.occurrences[0].status, OccurrenceStatus::invalid_transform);
    EXPECT_TRUE(in.occurrences[0].placement.has_value());

    layout = placed_assembly(1);
    layout.ufrx.references.clear();
    in = inspect(build_assembly(layout));
    EXPECT_EQ(in.occurrences[0].status, OccurrenceStatus::unresolved_reference);
    // Without a reference there is no suppression value at all.
    EXPECT_EQ(in.occurrences[0].suppressed, std::nullopt);
}

TEST(AssemblyInspection, SegmentProblemsBecomeWarnings) {
    struct Case {
        const char* name;
        std::function<void(std::vector<trse::SegmentStreams>&)> mutate;
        std::vector<std::string> warnings;
        std::vector<std::string> statuses;
    };
    // Each case changes the second segment; whenever a case warns, both occurrences expect
    // unresolved_placement.
    auto placement_of = [](std::vector<trse::SegmentStreams>& s) -> trse::SegmentStreams& { return s[1]; };
    const Case cases[] = {
        {"segment major 30",
         [&](auto& s) { placement_of(s).entry.major = 30; },
         {"assembly.segment_unavailable: expected 0x1f, got 0x1e"},
         {"unresolved_placement", "unresolved_placement"}},
        {"no Meta stream",
         [&](auto& s) { placement_of(s).meta_path.clear(); },
         {"assembly.segment_unavailable: assembly segment has no metadata owner"},
         {"unresolved_placement", "unresolved_placement"}},
        {"Meta stream that cannot be probed",
         [&](auto& s) { placement_of(s).meta = Bytes(3, 0); },
         {"assembly.meta_identity: truncated structure at byte 0",
          "assembly.segment_unavailable: assembly segment has no metadata owner"},
         {"unresolved_placement", "unresolved_placement"}},
        {"two Meta streams of one segment",
         [&](auto& s) {
             trse::SegmentStreams copy = placement_of(s);
             copy.meta_path = "/RSeStorage/Mzzzz";
             copy.bulk_path.clear();
             // A fresh id and type name give the copy its own registry entry, so two Meta streams
             // describe one segment.
             copy.entry.segment_id = trse::guid_from_seed(0x99);  // its own registry entry
             copy.entry.type_name = "OtherType";
             s.push_back(copy);
         },
         {"assembly.segment_unavailable: ambiguous assembly segment identity"},
         {"unresolved_placement", "unresolved_placement"}},
        {"two registry entries of one segment",
         [&](auto& s) {
             trse::SegmentStreams copy = placement_of(s);
             // With no streams and the original id, the copy only adds a second registry entry for
             // the same segment.
             copy.meta_path.clear();
             copy.bulk_path.clear();
             copy.entry.type_name = "OtherType";
             s.push_back(copy);
         },
         {"assembly.segment_unavailable: ambiguous assembly segment identity"},
         {"unresolved_placement", "unresolved_placement"}},
        {"registry and Meta names differ",
         [&](auto& s) { placement_of(s).entry.name = "AmGRxSegment2"; },
         {"assembly.segment_unavailable: assembly registry/metadata name conflict"},
         {"unresolved_placement", "unresolved_placement"}},
        {"bulk stream of 17 bytes",
         [&](auto& s) { placement_of(s).bulk.resize(17); },
         {"assembly.segment_unavailable: truncated assembly B prefix"},
         {"unresolved_placement", "unresolved_placement"}},
        {"bulk stream of exactly the prefix",
         [&](auto& s) { placement_of(s).bulk.resize(18); },
         {"assembly.segment_unavailable: incomplete zlib member"},
         {"unresolved_placement", "unresolved_placement"}},
        {"paths that are no Meta candidates",
         [&](auto& s) {
             // Two extra entries whose Meta paths are the bare /RSeStorage/M and a path nested
             // below a directory; the inspection is expected to pass over both without a warning.
             trse::SegmentStreams junk;
             junk.entry.name = "Unrelated";
             junk.entry.type_name = "OtherType";
             junk.entry.segment_id = trse::guid_from_seed(0xA0);
             junk.meta_path = "/RSeStorage/M";
             junk.meta = Bytes(4, 1);
             s.push_back(junk);
             junk.entry.segment_id = trse::guid_from_seed(0xB0);
             junk.meta_path = "/RSeStorage/Mdir/inner";
             s.push_back(junk);
         },
         {}, {"resolved", "resolved"}},
    };
    // The 17- and 18-byte bulk cases bracket an 18-byte prefix: one byte short is a truncated
    // prefix, and exactly the prefix leaves an incomplete zlib member.
    for (const Case& c : cases) {
        AssemblyInspection in = inspect(assembly_with_segments(placed_assembly(2), c.mutate));
        EXPECT_EQ(messages(in), c.warnings) << c.name;
        EXPECT_EQ(statuses(in), c.statuses) << c.name;
        // When the last warning is segment_unavailable, its source must be a non-empty span of the
        // registry stream.
        if (!c.warnings.empty() && c.warnings.back().find("segment_unavailable") != std::string::npos) {
            const Diagnostic& d = in.diagnostics.back();
            EXPECT_EQ(d.source->stream, "/RSeStorage/RSeSegInfo") << c.name;
            EXPECT_LT(d.source->start_offset, d.source->end_offset) << c.name;
        }
    }
}

TEST(AssemblyInspection, RecordsOfTheWrongClassOrShapeAreLeftOut) {
    AssemblyLayout layout = placed_assembly(2);
    // Gives the second placement a label that the placement reader rejects.
    layout.placements[1].label = u"GRX";
    std::vector<trse::SegmentLayout> segments = record_segments(layout.identities, layout.placements);
    // A placement class inside the identity segment is passed over in silence.
    segments[0].type_table.push_back({placement_class()});
    // A placement payload under type word 1 inside the identity segment, which the test expects to
    // be ignored.
    trse::BulkRecordLayout stray;
    stray.type_word = 1;
    stray.payload = placement_record(layout.placements[0]);
    segments[0].records.push_back(stray);
    // The placement segment also lists an alternative placement class.
    segments[1].type_table.push_back({placement_class_alt()});
    layout.segments = segments;
    AssemblyInspection in = inspect(build_assembly(layout));
    // Only the bad label reaches the diagnostics: record 1 of a bulk stream, located in its
    // inflated bytes.
    EXPECT_EQ(statuses(in), (std::vector<std::string>{"resolved", "unresolved_placement"}));
    ASSERT_EQ(in.diagnostics.size(), 1u);
    const Diagnostic& d = in.diagnostics[0];
    EXPECT_EQ(d.code, "assembly.record_unsupported");
    EXPECT_EQ(d.message, "invalid placement identity label");
    EXPECT_EQ(d.record, 1u);
    EXPECT_EQ(d.source->byte_domain, "inflated_stream");
    EXPECT_EQ(d.source->stream.rfind("/RSeStorage/B", 0), 0u);
}

TEST(AssemblyInspection, RecordBudgetIsSharedAcrossSegments) {
    // Each segment's Meta stream counts 18 words in its last section and two
    // record words; the first segment leaves 17 of 19, too few for the second.
    const Bytes data = build_assembly(placed_assembly(2));
    Limits limits = Limits::hard();
    // With 19 records, the second segment's 18-word section exceeds the 17 left; with 20, the
    // first leaves 18, which is exactly enough.
    limits.max_records = 19;
    AssemblyInspection in = inspect(data, limits);
    EXPECT_EQ(messages(in), std::vector<std::string>{"assembly.segment_unavailable: meta section 11 count limit exceeded"});
    EXPECT_EQ(statuses(in), std::vector<std::string>(2, "unresolved_placement"));
    limits.max_records = 20;
    EXPECT_EQ(statuses(inspect(data, limits)), std::vector<std::string>(2, "resolved"));

    limits = Limits::hard();
    // An inflation budget of 10 bytes stops decompression; the test expects two diagnostics, with
    // the decompression limit first.
    limits.max_total_inflated_bytes = 10;
    in = inspect(data, limits);
    EXPECT_EQ(in.diagnostics.size(), 2u);
    EXPECT_EQ(in.diagnostics[0].message, "decompression byte limit exceeded");
}

}  // namespace
}  // namespace plenwick::assembly
