// The drawing inventory of every real drawing under the corpus folder. The
// outcome of each drawing (status, segments framed, records decoded and
// refused) is pinned in corpus_outcomes.tsv beside this file; set
// PLENWICK_WRITE_CORPUS_OUTCOMES=1 to rewrite it after a deliberate change.
// PLENWICK_DRAWING_CORPUS_REPORT names a file that receives the figures per
// major and every refused record with its stream, offset and bytes.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "drawing/interpretation.hpp"
#include "drawing/inventory.hpp"
#include "storage/inflate.hpp"
#include "cfb/compound_file.hpp"
#include "storage/stream_read.hpp"
#include "support/corpus.hpp"
#include "support/corpus_pins.hpp"

namespace plenwick::drawing {
namespace {

namespace fs = std::filesystem;

// Keeps only manifest entries whose kind is idw; all other corpus documents are dropped.
std::vector<testkit::CorpusDocument> drawings(const fs::path& corpus) {
    std::vector<testkit::CorpusDocument> docs = testkit::corpus_manifest(corpus);
    std::erase_if(docs, [](const auto& d) { return d.kind != "idw"; });
    return docs;
}

// Totals for one major, summed over every drawing's segments in that major. drawings counts each
// document once per major it contains.
struct MajorFigures {
    std::uint64_t drawings = 0, segments = 0, framed = 0, observed = 0, decoded = 0, refused = 0, not_interpreted = 0;
};

// The inflated bytes of a refused record's payload, read again for the report.
std::string payload_hex(const Bytes& doc, const DrawingSegment& seg, const Evidence& e) {
    // Reopens the document and inflates the stream named by the evidence again, because the
    // diagnostic keeps only the stream name and offsets. Each failing step returns a short label
    // instead of hex, so the report line is still written.
    auto file = cfb::CompoundFile::open(doc);
    if (!file) return "cfb: " + file.error_text();
    auto stream = read_stream_limited(*file, e.stream, Limits::hard().max_stream_bytes);
    if (!stream) return "stream: " + stream.error_text();
    // The first 18 bytes of the stream are skipped before inflating, so a shorter stream has
    // nothing to inflate.
    if (stream->size() < 18) return "short stream";
    std::uint64_t budget = Limits::hard().max_total_inflated_bytes;
    auto inflated = decompress_stream(ByteView(*stream).subspan(18), Limits::hard().max_inflated_bytes, budget);
    if (!inflated) return "inflate: " + inflated.error_text();
    if (e.end_offset > inflated->bytes.size()) return "out of range";
    // At most 96 bytes are shown, with ... added when the span is longer. For example, a span from
    // 1000 to 1200 prints bytes 1000 to 1095 followed by ....
    const std::uint64_t n = std::min<std::uint64_t>(e.end_offset - e.start_offset, 96);
    return bytes_to_hex(ByteView(inflated->bytes).subspan(e.start_offset, n)) +
           (e.end_offset - e.start_offset > n ? "..." : "");
}

TEST(DrawingCorpus, EveryDrawingInventoriesWithItsPinnedOutcome) {
    const fs::path corpus = PLENWICK_CORPUS_DIR;
    // Without the corpus folder the test is skipped rather than failed.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const fs::path table = fs::path(__FILE__).parent_path() / "corpus_outcomes.tsv";
    const char* report_path = std::getenv("PLENWICK_DRAWING_CORPUS_REPORT");
    std::ostringstream report;

    // Keyed by the document's sha256, a tab and its relative path. Each value is the one-line
    // outcome compared against the pinned table.
    std::map<std::string, std::string> actual;
    std::map<int, MajorFigures> per_major;
    std::map<std::string, std::uint64_t> refusals;  // message -> count
    std::map<std::string, std::uint64_t> interpretations;
    for (const auto& doc : drawings(corpus)) {
        const Bytes data = testkit::read_whole_file(corpus / "files" / doc.relative);
        auto inv = inventory_drawing(data, doc.relative, Limits::hard(), DrawingLimits::hard());
        std::string outcome;
        if (!inv.ok()) {
            outcome = "error: " + inv.error_text();
        } else {
            std::map<std::string, int> statuses;
            std::uint64_t decoded = 0, refused = 0;
            std::map<int, bool> majors_seen;
            for (const DrawingSegment& seg : inv->segments) {
                // Counts segments by status word. These counts are appended to the outcome in key
                // order.
                ++statuses[std::string(word(seg.status))];
                MajorFigures& m = per_major[seg.major];
                // majors_seen makes drawings count this document once per major, however many
                // segments it has in that major.
                if (!majors_seen[seg.major]) ++m.drawings, majors_seen[seg.major] = true;
                ++m.segments;
                // A segment that was not framed adds only to segments. It reaches the report only
                // when its major has a field profile.
                if (seg.status != SegmentStatus::framed) {
                    if (get_drawing_field_profile(seg.major))
                        report << fmt::format("not framed\t{}\tmajor {}\t{}\t{}\t{}\n", doc.relative, seg.major,
                                              seg.kind, word(seg.status),
                                              seg.diagnostics.empty() ? "" : seg.diagnostics.front().message);
                    continue;
                }
                ++m.framed;
                m.observed += seg.observations.size();
                m.decoded += seg.records.size();
                for (const auto& r : seg.records) ++interpretations[std::string(r.interpretation)];
                std::uint64_t seg_refused = 0;
                for (const Diagnostic& d : seg.diagnostics) {
                    // Only drawing.fields_unavailable diagnostics count as refusals.
                    if (d.code != "drawing.fields_unavailable") continue;
                    ++seg_refused;
                    ++refusals[d.message];
                    // The refusal's source span is matched to an observation by its payload start
                    // offset to report the class id. With no match, the class column is left
                    // empty.
                    const auto& e = *d.source;
                    auto obs = std::ranges::find_if(seg.observations, [&](const RecordObservation& o) {
                        return o.payload_source.start_offset == e.start_offset;
                    });
                    report << fmt::format("refused\t{}\tmajor {}\t{}\t{}\t{}..{}\t{}\t{}\t{}\n", doc.relative, seg.major,
                                          seg.kind, e.stream, e.start_offset, e.end_offset,
                                          obs != seg.observations.end() ? format_guid(obs->class_id) : "",
                                          d.message, payload_hex(data, seg, e));
                }
                refused += seg_refused;
                m.refused += seg_refused;
                // Records that were observed but neither decoded nor refused. For example, 10
                // observations, 7 records and 2 refusals leave 1.
                m.not_interpreted += seg.observations.size() - seg.records.size() - seg_refused;
                decoded += seg.records.size();
            }
            // For example: the inventory status word, then inventory_diagnostics=0 decoded=12
            // refused=1, then one status=count pair per segment status.
            outcome = fmt::format("{} inventory_diagnostics={} decoded={} refused={}", word(inv->status),
                                  inv->diagnostics.size(), decoded, refused);
            for (const auto& [s, n] : statuses) outcome += fmt::format(" {}={}", s, n);
            for (const Diagnostic& d : inv->diagnostics) report << "inventory\t" << doc.relative << "\t" << d.code << "\t" << d.message << "\n";
        }
        // A failed inventory is pinned as its error text, so a change in that error is caught too.
        actual[doc.sha256 + "\t" + doc.relative] = outcome;
    }
    std::ostringstream summary;
    for (const auto& [major, m] : per_major)
        summary << fmt::format("major {}: drawings {} segments {} framed {} records {} decoded {} refused {} "
                               "not interpreted {}\n",
                               major, m.drawings, m.segments, m.framed, m.observed, m.decoded, m.refused,
                               m.not_interpreted);
    for (const auto& [msg, n] : refusals) summary << "refusal\t" << n << "\t" << msg << "\n";
    for (const auto& [name, n] : interpretations) summary << "interpretation\t" << n << "\t" << name << "\n";
    // The summary always goes to standard output.
    std::cout << summary.str();
    // The report file gets the summary first and then the per-record lines. It is written only
    // when the variable names a path.
    if (report_path) std::ofstream(report_path) << summary.str() << report.str();

    testkit::expect_pinned_outcomes(table, actual);
    // At least 45 drawings must have been inventoried, so a partial or emptied corpus cannot pass
    // quietly.
    EXPECT_GE(actual.size(), 45u);
}

}  // namespace
}  // namespace plenwick::drawing
