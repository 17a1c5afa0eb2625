/*
 * Tests the geometry inventory built from a part's RSe segments. The inventory pairs Meta and B
 * streams by token, joins them to registry entries, frames kernel carriers inside B-stream records
 * and reads the SAB tables those carriers hold. Most cases build a part with testkit::kernel_part,
 * change one stream, layout field or limit, scan it with scan_ok, and check segment and candidate
 * statuses, evidence offsets and diagnostic texts. In these cases a segment that cannot be read
 * makes the inventory partial with a warning, while a failed carrier or SAB is reported on its
 * candidate and leaves the inventory complete. Record and candidate budgets are shared across
 * segments in scan order, and table retention picks which decoded kernels are kept.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/digest.hpp"
#include "base/hex.hpp"
#include "inspect/candidate_inventory.hpp"
#include "read_fixtures.hpp"
#include "support/cfb_builder.hpp"
#include "support/kernel_builder.hpp"
#include "support/sab_fixtures.hpp"
#include "support/testkit.hpp"

namespace plenwick::inspect {
namespace {

using test::brep_bulk_path;
using test::brep_meta_path;
using test::codes_of;
using test::messages_of;
using test::scan_ok;
using test::with_sab;
using testkit::CarrierLayout;
using testkit::DocumentLayout;
namespace rse_kit = testkit::rse;

// Returns the first segment with that name, or nullptr when none has it.
const CandidateSegment* segment_named(const GeometryInventory& g, std::string_view name) {
    for (const auto& s : g.segments)
        if (s.name == name) return &s;
    return nullptr;
}

// The default part's B-rep segment, found by its storage name.
const CandidateSegment& brep(const GeometryInventory& g) {
    // Meta streams are named M followed by the token, directly under /RSeStorage, so stripping
    // that prefix from the B-rep Meta path leaves the token its segment carries.
    const std::string token = brep_meta_path().substr(std::string_view("/RSeStorage/M").size());
    for (const auto& s : g.segments)
        if (s.token == token) return s;
    internal_fault("no B-rep segment");
}

void replace_stream(DocumentLayout& layout, const std::string& path, Bytes bytes) {
    // Omitting the built stream and adding one at the same path swaps its content while the rest
    // of the document stays as built.
    layout.omitted_streams.push_back(path);
    layout.extra_streams.emplace_back(path, std::move(bytes));
}

// The registry of the default part's two segments, as `change` leaves them.
Bytes part_registry(const std::function<void(std::vector<rse_kit::RegistryEntryLayout>&)>& change) {
    // Starts from the entries the default part's segments would register, in default order, so
    // entry 0 is the B-rep entry the cases below edit or erase.
    std::vector<rse_kit::RegistryEntryLayout> entries;
    for (const auto& segment : testkit::default_segments(testkit::DocumentKind::part))
        entries.push_back(rse_kit::segment_streams(segment).entry);
    change(entries);
    return rse_kit::registry_stream(entries);
}

TEST(CandidateInventory, OneCarrierPart) {
    const Bytes doc = testkit::build_document(testkit::kernel_part({CarrierLayout{}}));
    const DocumentReadResult r = scan_ok(doc);
    const GeometryInventory& g = r.geometry;
    const std::string sha = sha256_hex(doc);
    EXPECT_EQ(g.source_sha256, sha);
    EXPECT_EQ(word(g.status), "complete");
    EXPECT_TRUE(g.diagnostics.empty());
    // The B-rep segment plus the PmDC segment.
    ASSERT_EQ(g.segments.size(), 2u);
    // Segments come in byte order of their storage names.
    EXPECT_LT(g.segments[0].token, g.segments[1].token);
    const CandidateSegment& s = brep(g);
    EXPECT_EQ(word(s.status), "framed");
    EXPECT_EQ(s.segment_id, format_guid(rse_kit::guid_from_seed(0x10)));
    // The B-rep segment is registry entry 0 and has two records, of which record ordinal 1 becomes
    // the only candidate.
    EXPECT_EQ(s.registry_indices, std::vector<std::uint64_t>{0});
    EXPECT_EQ(s.meta_codec, "zstd");
    EXPECT_EQ(s.record_count, 2u);
    ASSERT_TRUE(s.meta_source && s.bulk_source && s.meta_compressed_source);
    EXPECT_EQ(s.meta_source->stream, brep_meta_path());
    EXPECT_EQ(s.bulk_source->stream, brep_bulk_path());
    // The compressed Meta evidence ends where the Meta source does but starts after a non-empty
    // prefix.
    EXPECT_EQ(s.meta_compressed_source->end_offset, s.meta_source->end_offset);
    EXPECT_GT(s.meta_compressed_source->start_offset, 0u);
    EXPECT_EQ(word(segment_named(g, "PmDCSegment")->status), "identity_only");

    ASSERT_EQ(g.candidates.size(), 1u);
    const KernelCandidate& c = g.candidates[0];
    // Candidate ids join the file's SHA-256, the segment token and the record ordinal, so they
    // stay distinct across segments and records.
    EXPECT_EQ(c.id, sha + ":" + s.token + ":1");
    EXPECT_EQ(c.segment_index, static_cast<std::uint64_t>(&s - g.segments.data()));
    EXPECT_EQ(c.registry_index, 0u);
    EXPECT_EQ(c.record_ordinal, 1u);
    EXPECT_EQ(c.record_type, "f645595c-11d5-1333-1000-60a6bba647b5");
    // The compressed body starts after the B stream's 18-byte prefix; a 17-byte B stream is
    // refused below as a truncated prefix.
    EXPECT_EQ(c.compressed_source, new_evidence("doc", brep_bulk_path(), 18, s.bulk_source->end_offset));
    ASSERT_TRUE(c.carrier && c.header && c.kernel_source && c.footer_source && c.kernel_relative_source);
    const KernelCarrier& k = *c.carrier;
    EXPECT_EQ(c.record_source.byte_domain, "inflated_stream");
    // In the inflated record the kernel starts 14 bytes in and the footer takes the last 18 bytes,
    // which footer_source spans from kernel_end.
    EXPECT_EQ(k.kernel_offset, c.record_source.start_offset + 14);
    EXPECT_EQ(k.kernel_end + 18, c.record_source.end_offset);
    EXPECT_EQ(c.footer_source->start_offset, k.kernel_end);
    EXPECT_EQ(c.footer_source->end_offset, c.record_source.end_offset);
    const Bytes sab = testkit::small_solid_sab();
    // Kernel-relative evidence is numbered from the kernel's first byte, so it spans exactly the
    // SAB the test kit built.
    EXPECT_EQ(*c.kernel_relative_source, (Evidence{SharedText(c.id), brep_bulk_path(), "kernel", 0, sab.size()}));
    EXPECT_EQ(c.kernel_sha256, sha256_hex(sab));
    EXPECT_EQ(k.save_version, 23200u);
    EXPECT_EQ(k.integer_width, 4u);
    EXPECT_EQ(k.header_scale, 10.0);
    EXPECT_EQ(k.has_history, false);
    EXPECT_EQ(k.codec, "zstd");
    EXPECT_EQ(k.meta_expanded_bytes, s.meta_expanded_bytes);
    EXPECT_EQ(word(c.table_status), "solved_table");
    EXPECT_EQ(word(c.profile_status), "supported_stored_table");
    // Twelve entities of the small solid are solved.
    EXPECT_EQ(c.solved_records, 12u);
    ASSERT_TRUE(c.solved_source);
    // The end marker's four identifier parts take 20 bytes.
    EXPECT_EQ(c.solved_source->end_offset, k.kernel_end - 20);
    EXPECT_FALSE(c.history_source);
    EXPECT_EQ(word(c.history_replay), "not_attempted");
    EXPECT_TRUE(c.diagnostics.empty());
    EXPECT_EQ(word(g.selection.status), "not_requested");
}

// Expected outcome of one segment-level arrangement; a null warning means only the "stream byte
// limit:" prefix of the message is checked.
struct SegmentCase {
    const char* name;
    std::function<void(DocumentLayout&, Limits&)> arrange;
    const char* status;   // of the B-rep segment
    const char* warning;  // "" when the inventory stays complete
};

TEST(CandidateInventory, SegmentStatuses) {
    // Twenty bytes that are neither a deflate body nor a valid Meta header.
    const Bytes garbage{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // Each arrangement breaks one thing around the B-rep segment. In the Meta garbage case the
    // first four bytes 1, 2, 3, 4 are read as a little-endian count, 0x04030201 = 67,305,985,
    // above the 65,536 cap. A registry entry of another type only leaves the segment
    // identity_only, with no warning.
    const SegmentCase cases[] = {
        {"unsupported major", [](DocumentLayout& s, Limits&) { s.brep->major = 30; }, "unsupported",
         "unsupported PmBRep segment major 30"},
        {"names disagree",
         [](DocumentLayout& s, Limits&) {
             replace_stream(s, "/RSeStorage/RSeSegInfo", part_registry([](auto& e) { e[0].name = "PmBRepSegmentX"; }));
         },
         "identity_conflict", "registry and metadata names disagree"},
        {"duplicate registry identity",
         [](DocumentLayout& s, Limits&) {
             replace_stream(s, "/RSeStorage/RSeSegInfo", part_registry([](auto& e) { e.push_back(e[0]); }));
         },
         "ambiguous_owner", "duplicate registry identities; metadata owner is ambiguous"},
        {"no registry owner",
         [](DocumentLayout& s, Limits&) {
             replace_stream(s, "/RSeStorage/RSeSegInfo", part_registry([](auto& e) { e.erase(e.begin()); }));
         },
         "unregistered", "metadata identity has no decoded registry owner"},
        {"other registry type",
         [](DocumentLayout& s, Limits&) {
             replace_stream(s, "/RSeStorage/RSeSegInfo",
                            part_registry([](auto& e) { e[0].type_name = "MbBrepSegmentType"; }));
         },
         "identity_only", ""},
        {"no B stream", [](DocumentLayout& s, Limits&) { s.omitted_streams.push_back(brep_bulk_path()); }, "unavailable",
         "matched PmBRep metadata has no paired B stream"},
        {"short B stream", [](DocumentLayout& s, Limits&) { replace_stream(s, brep_bulk_path(), Bytes(17, 0)); },
         "unavailable", "truncated B-stream prefix"},
        {"B body not deflate",
         [&](DocumentLayout& s, Limits&) {
             Bytes b(18, 0);
             b.insert(b.end(), garbage.begin(), garbage.end());
             replace_stream(s, brep_bulk_path(), b);
         },
         "unavailable", "deflate decompression error"},
        {"B body without records",
         [](DocumentLayout& s, Limits&) {
             Bytes b = rse_kit::major31_prefix();
             Bytes body = rse_kit::compress(Bytes{1, 2}, rse_kit::Codec::zstd);
             b.insert(b.end(), body.begin(), body.end());
             replace_stream(s, brep_bulk_path(), b);
         },
         "unavailable", "truncated structure at byte 0"},
        {"Meta header of another version",
         [](DocumentLayout& s, Limits&) {
             rse_kit::MetaHeaderLayout header;
             header.mark = "RSe Meta Stream Version 9";
             replace_stream(s, brep_meta_path(), rse_kit::meta_header(header));
         },
         "unavailable", "unsupported RSe meta profile"},
        {"Meta header cut short", [&](DocumentLayout& s, Limits&) { replace_stream(s, brep_meta_path(), garbage); },
         "unavailable", "count 67305985 exceeds 65536 at 0"},
        {"Meta stream over the stream limit",
         [](DocumentLayout&, Limits& l) { l.max_stream_bytes = 200; }, "unavailable", nullptr},
        {"inflation budget spent",
         [](DocumentLayout&, Limits& l) { l.max_total_inflated_bytes = 100; }, "unavailable",
         "decompression byte limit exceeded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentLayout layout = testkit::kernel_part({CarrierLayout{}});
        Limits limits = Limits::hard();
        c.arrange(layout, limits);
        const GeometryInventory g = scan_ok(testkit::build_document(layout), limits).geometry;
        EXPECT_EQ(word(brep(g).status), c.status);
        // A warning of "" rather than nullptr marks a case where the inventory must stay complete
        // and silent.
        if (c.warning && !*c.warning) {
            EXPECT_EQ(word(g.status), "complete");
            EXPECT_TRUE(g.diagnostics.empty()) << test::json_of(g);
            continue;
        }
        EXPECT_EQ(word(g.status), "partial");
        ASSERT_FALSE(g.diagnostics.empty());
        // The first diagnostic is the B-rep segment's and points at its Meta stream, with no
        // record, profile or property fields.
        const Diagnostic& d = g.diagnostics[0];
        EXPECT_EQ(d.code, "candidate.segment_unavailable");
        EXPECT_EQ(d.severity, "warning");
        if (c.warning) EXPECT_EQ(d.message, c.warning);
        else EXPECT_EQ(d.message.substr(0, 18), "stream byte limit:");
        EXPECT_EQ(d.source, brep(g).meta_source);
        EXPECT_FALSE(d.record || d.profile || d.fmtid || d.pid);
        // A segment that is not framed yields no candidates.
        EXPECT_TRUE(g.candidates.empty());
    }
}

TEST(CandidateInventory, StreamPairing) {
    DocumentLayout layout = testkit::kernel_part({CarrierLayout{}});
    // Only streams named M or B plus a token directly under /RSeStorage pair up, so the first
    // three extras are ignored and the lonely B stream makes a third segment.
    layout.extra_streams = {
        {"/RSeStorage/M", Bytes{1}},            // no token
        {"/RSeStorage/Mdeep/inner", Bytes{1}},  // not directly under the storage
        {"/RSeStorage/Xtoken", Bytes{1}},       // neither letter
        {"/RSeStorage/Blonely", Bytes(20, 7)},  // no Meta stream
    };
    const GeometryInventory g = scan_ok(testkit::build_document(layout)).geometry;
    EXPECT_EQ(word(g.status), "complete");
    ASSERT_EQ(g.segments.size(), 3u);
    const CandidateSegment* lonely = nullptr;
    for (const auto& s : g.segments)
        if (s.token == "lonely") lonely = &s;
    ASSERT_TRUE(lonely);
    EXPECT_EQ(word(lonely->status), "bulk_only");
    // A bulk-only segment has no Meta source, so its identity, name and record count stay empty.
    EXPECT_FALSE(lonely->meta_source || lonely->segment_id || lonely->name || lonely->record_count);
    EXPECT_EQ(lonely->bulk_source, new_evidence("doc", "/RSeStorage/Blonely", 0, 20));
}

TEST(CandidateInventory, RegistryJoins) {
    // No Meta stream for the B-rep entry: found 0.
    DocumentLayout missing = testkit::kernel_part({CarrierLayout{}});
    // Dropping both streams leaves the B-rep registry entry without a matching Meta segment id,
    // and the diagnostic points into the registry stream.
    missing.omitted_streams = {brep_meta_path(), brep_bulk_path()};
    GeometryInventory g = scan_ok(testkit::build_document(missing)).geometry;
    EXPECT_EQ(word(g.status), "partial");
    ASSERT_EQ(g.diagnostics.size(), 1u);
    EXPECT_EQ(g.diagnostics[0].code, "candidate.metadata_join_unresolved");
    EXPECT_EQ(g.diagnostics[0].message,
              "PmBRep " + format_guid(rse_kit::guid_from_seed(0x10)) + ": expected one metadata segment-id match, found 0");
    ASSERT_TRUE(g.diagnostics[0].source);
    EXPECT_EQ(g.diagnostics[0].source->stream, "/RSeStorage/RSeSegInfo");
    EXPECT_GT(g.diagnostics[0].source->end_offset, g.diagnostics[0].source->start_offset);

    // Two Meta streams with the B-rep identity: both bind and frame, the join counts 2.
    DocumentLayout twice = testkit::kernel_part({CarrierLayout{}});
    const auto streams = rse_kit::segment_streams(testkit::brep_segment(*twice.brep));
    // Copies of both streams under another token carry the same segment id, so the join counts two
    // matches, yet both segments are still framed and each yields a candidate.
    twice.extra_streams = {{"/RSeStorage/Mcopy", streams.meta}, {"/RSeStorage/Bcopy", streams.bulk}};
    g = scan_ok(testkit::build_document(twice)).geometry;
    EXPECT_EQ(word(g.status), "partial");
    EXPECT_EQ(g.candidates.size(), 2u);
    std::size_t framed = 0;
    // Counting framed segments does not depend on which token sorts first.
    for (const auto& s : g.segments) framed += s.status == CandidateSegmentStatus::framed;
    EXPECT_EQ(framed, 2u);
    ASSERT_EQ(g.diagnostics.size(), 1u);
    EXPECT_NE(g.diagnostics[0].message.find("found 2"), std::string::npos);

    // Without a decoded registry the inventory is partial with nothing to say.
    DocumentLayout bare;
    // With no registry nothing can be joined, so no segment is reported and the inventory stays
    // partial.
    bare.registry = false;
    g = scan_ok(testkit::build_document(bare)).geometry;
    EXPECT_EQ(word(g.status), "partial");
    EXPECT_TRUE(g.segments.empty());
    EXPECT_TRUE(g.diagnostics.empty());
}

// Expected outcome for one carrier at a given segment major; codes are compared in full, but only
// the first message is checked.
struct CandidateCase {
    const char* name;
    std::uint8_t major;
    CarrierLayout carrier;
    const char* table_status;
    const char* profile_status;
    std::vector<std::string> codes;
    std::vector<std::string> messages;  // checked when not empty
};

TEST(CandidateInventory, CandidateOutcomes) {
    // A zero terminator makes the carrier footer invalid.
    CarrierLayout bad_footer;
    bad_footer.terminator = 0;
    // Each failure here stays on the candidate. A SAB whose save version does not fit the major is
    // still solved but profiled unsupported, as 25/22700 is, while 26 with 22700 is supported.
    const CandidateCase cases[] = {
        {"invalid footer", 31, bad_footer, "unavailable", "unverified", {"candidate.carrier_invalid"},
         {"invalid carrier footer"}},
        {"not SAB", 31, with_sab(Bytes{'n', 'o', 't'}), "unavailable", "unverified", {"candidate.sab_unavailable"},
         {"SAB byte 0: unrecognized binary signature"}},
        {"empty SAB in major 19", 19, with_sab(Bytes{}), "unavailable", "unverified", {"candidate.sab_unavailable"},
         {"SAB byte 0: unrecognized binary signature"}},
        {"delta_state first", 31, with_sab(testkit::delta_state_first_sab()), "history_only", "unverified",
         {"candidate.history_replay_required", "candidate.sab_unavailable"},
         {"A delta_state starts at the shared decoder's first-record boundary; no solved table is available and "
          "replay is not implemented"}},
        {"major 25 with 22700", 25, with_sab(testkit::small_solid_sab(testkit::SabSignatureKind::Asm4, 22700)),
         "solved_table", "unsupported", {"candidate.profile_unsupported"}, {"unsupported segment/SAB profile 25/22700"}},
        {"solid with history", 31, with_sab(testkit::solid_with_history_sab()), "solved_table",
         "supported_stored_table", {}, {}},
        {"major 19 with 22000", 19, CarrierLayout{}, "solved_table", "supported_stored_table", {}, {}},
        {"major 26 with 22700", 26, CarrierLayout{}, "solved_table", "supported_stored_table", {}, {}},
        {"major 28 with 22900", 28, CarrierLayout{}, "solved_table", "supported_stored_table", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentReadResult r = scan_ok(testkit::build_document(testkit::kernel_part({c.carrier}, c.major)));
        ASSERT_EQ(r.geometry.candidates.size(), 1u);
        const KernelCandidate& k = r.geometry.candidates[0];
        EXPECT_EQ(word(k.table_status), c.table_status);
        EXPECT_EQ(word(k.profile_status), c.profile_status);
        EXPECT_EQ(codes_of(k.diagnostics), c.codes);
        if (!c.messages.empty()) {
            EXPECT_EQ(messages_of(k.diagnostics)[0], c.messages[0]);
        }
        // Every candidate diagnostic in these cases is a warning.
        for (const auto& d : k.diagnostics) EXPECT_EQ(d.severity, "warning");
        EXPECT_EQ(word(r.geometry.status), "complete");
        if (k.carrier) {
            // A save version is recorded exactly when the table was solved.
            EXPECT_EQ(k.carrier->save_version.has_value(), k.table_status == TableStatus::solved_table);
        }
    }
}

TEST(CandidateInventory, HistorySpans) {
    // delta_state at record zero: the history runs from its identifier to the kernel's end.
    GeometryInventory g =
        scan_ok(testkit::build_document(testkit::kernel_part({with_sab(testkit::delta_state_first_sab())}))).geometry;
    // This SAB has a delta_state as its first record, so nothing is solved.
    const KernelCandidate& only = g.candidates[0];
    EXPECT_EQ(only.solved_records, 0u);
    EXPECT_EQ(word(only.history_replay), "required_unimplemented");
    ASSERT_TRUE(only.history_source && only.carrier);
    // The history runs to kernel_end inside the inflated record, and no save version is read.
    EXPECT_EQ(only.history_source->end_offset, only.carrier->kernel_end);
    EXPECT_EQ(only.history_source->byte_domain, "inflated_stream");
    EXPECT_EQ(only.diagnostics[0].source, only.history_source);
    EXPECT_EQ(only.diagnostics[1].source, only.kernel_source);
    // The second diagnostic is the SAB reader's, prefixed with its byte position.
    EXPECT_EQ(only.diagnostics[1].message.rfind("SAB byte ", 0), 0u);
    EXPECT_NE(only.diagnostics[1].message.find("expected asmheader record zero"), std::string::npos);
    EXPECT_FALSE(only.carrier->save_version);

    // A solved table followed by history: asmheader and body are solved.
    g = scan_ok(testkit::build_document(testkit::kernel_part({with_sab(testkit::solid_with_history_sab())}))).geometry;
    const KernelCandidate& solved = g.candidates[0];
    EXPECT_EQ(solved.solved_records, 2u);
    EXPECT_EQ(solved.carrier->has_history, true);
    ASSERT_TRUE(solved.history_source && solved.solved_source);
    EXPECT_EQ(solved.history_source->end_offset, solved.carrier->kernel_end);
    // The solved span and the history span meet with no gap between them.
    EXPECT_EQ(solved.solved_source->end_offset, solved.history_source->start_offset);
    EXPECT_EQ(word(solved.history_replay), "not_attempted");
}

TEST(CandidateInventory, CandidateCountLimit) {
    // Three carriers plus one other record give record_count 4, where one carrier gave 2.
    DocumentLayout layout = testkit::kernel_part({CarrierLayout{}, CarrierLayout{}, CarrierLayout{}});
    testkit::BrepSegmentLayout second = *layout.brep;
    // Another seed gives the second B-rep segment its own identity, so the document holds two
    // B-rep segments with three carriers each.
    second.id_seed = 0x60;
    layout.segments = testkit::default_segments(testkit::DocumentKind::part, layout.brep);
    layout.segments.push_back(testkit::brep_segment(second));
    Limits limits = Limits::hard();
    // Six carriers against a limit of 2: two candidates are kept, and each B-rep segment is marked
    // unavailable with its own diagnostic.
    limits.max_candidates = 2;
    const GeometryInventory g = scan_ok(testkit::build_document(layout), limits).geometry;
    EXPECT_EQ(g.candidates.size(), 2u);
    EXPECT_EQ(word(g.status), "partial");
    std::size_t failed = 0;
    for (const auto& s : g.segments) {
        if (s.name != "PmBRepSegment") continue;
        EXPECT_EQ(word(s.status), "unavailable");
        EXPECT_EQ(s.record_count, 4u);
        ++failed;
    }
    EXPECT_EQ(failed, 2u);
    EXPECT_EQ(messages_of(g.diagnostics),
              (std::vector<std::string>{"kernel candidate count limit exceeded", "kernel candidate count limit exceeded"}));
}

TEST(CandidateInventory, RecordBudgetIsSharedWithTheSabReader) {
    // Three record words in the Meta stream, then 12 entities per small solid.
    DocumentLayout layout = testkit::kernel_part({CarrierLayout{}, CarrierLayout{}});
    Limits limits = Limits::hard();
    // The first segment's 3 Meta record words plus 12 entities for the first solid leave 11 for
    // the second solid, one short of its 12, so only the second table fails.
    limits.max_records = 3 + 12 + 11;
    GeometryInventory g = scan_ok(testkit::build_document(layout), limits).geometry;
    ASSERT_EQ(g.candidates.size(), 2u);
    EXPECT_EQ(word(g.candidates[0].table_status), "solved_table");
    EXPECT_EQ(word(g.candidates[1].table_status), "unavailable");
    EXPECT_NE(g.candidates[1].diagnostics.at(0).message.find("record limit exceeded"), std::string::npos);

    // A second B-rep segment finds the budget spent by the first.
    testkit::BrepSegmentLayout second = *layout.brep;
    second.id_seed = 0x60;
    layout.segments = testkit::default_segments(testkit::DocumentKind::part, layout.brep);
    layout.segments.push_back(testkit::brep_segment(second));
    // 29 records: the first segment takes 3 + 12 + 12 = 27, leaving 2 for the second segment's 3
    // Meta words, so that segment fails as a whole and adds no candidates.
    limits.max_records = 3 + 12 + 12 + 2;
    g = scan_ok(testkit::build_document(layout), limits).geometry;
    EXPECT_EQ(g.candidates.size(), 2u);
    EXPECT_EQ(messages_of(g.diagnostics), std::vector<std::string>{"aggregate record limit exceeded"});
}

TEST(CandidateInventory, DeclaredMetaSizesAreChargedBeforeReading) {
    const Bytes doc = testkit::build_document(testkit::kernel_part({CarrierLayout{}}));
    testkit::CfbPatch patch(doc);
    // Byte 120 of a directory entry is the stream size, so setting it to 0x7FFFFFFF exceeds the
    // encoded metadata budget from the declared size alone.
    const std::uint32_t id = patch.entry_id(brep_meta_path());
    // Version-3 files declare 32-bit sizes.
    patch.set_entry_u32(id, 120, 0x7FFFFFFFu);
    auto r = inspect_document_with_candidates(patch.bytes(), "doc", Limits::hard());
    ASSERT_TRUE(r.ok()) << r.error_text();
    const auto messages = messages_of(r->geometry.diagnostics);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "aggregate encoded metadata byte limit exceeded");
    // With the Meta stream refused its segment id is never read, so the registry join finds 0.
    EXPECT_NE(messages[1].find("found 0"), std::string::npos);
}

TEST(CandidateInventory, DecodedTablesFollowTheRetention) {
    const Bytes doc = testkit::build_document(testkit::kernel_part({CarrierLayout{}, CarrierLayout{}}));
    // admit_document yields the parsed file, result and registry that build_candidate_inventory
    // takes, so one admission can be scanned under several retentions.
    auto admitted = admit_document(doc, "doc", Limits::hard());
    ASSERT_TRUE(admitted.ok());
    auto scan_with = [&](TableRetention retention) {
        return build_candidate_inventory(doc, *admitted->file, admitted->result, admitted->registry, Limits::hard(),
                                         retention);
    };
    // Default retention keeps every decoded table; tables are keyed by candidate id.
    CandidateScan all = scan_with({});
    ASSERT_EQ(all.tables.size(), 2u);
    for (const auto& c : all.inventory.candidates) {
        const DecodedKernelTable& t = all.tables.at(c.id);
        ASSERT_TRUE(t.retained());
        ASSERT_TRUE(t.outcome->ok());
        EXPECT_EQ(t.kernel.to_vector(), testkit::small_solid_sab());
        // The kept kernel is the buffer the records point into, not a copy of it.
        for (const sab::SabEntity& e : t.outcome->value().model.entities) {
            // Each entity's raw bytes start at its source_span offset inside the kept kernel
            // buffer.
            EXPECT_EQ(e.common.raw_bytes->view().data(), t.kernel.view().data() + e.common.source_span->start);
        }
    }
    // Mode first keeps only the first candidate's table and mode id only the named one; the other
    // tables are still listed but not retained.
    CandidateScan first = scan_with({TableRetention::Mode::first, {}});
    EXPECT_TRUE(first.tables.at(first.inventory.candidates[0].id).retained());
    EXPECT_FALSE(first.tables.at(first.inventory.candidates[1].id).retained());
    const std::string second_id = all.inventory.candidates[1].id;
    CandidateScan by_id = scan_with({TableRetention::Mode::id, second_id});
    EXPECT_FALSE(by_id.tables.at(all.inventory.candidates[0].id).retained());
    EXPECT_TRUE(by_id.tables.at(second_id).retained());
    // What the JSON shows does not depend on what was kept.
    EXPECT_EQ(test::json_of(first.inventory), test::json_of(all.inventory));
}

}  // namespace
}  // namespace plenwick::inspect
