/*
 * Surveys a segment database for tests and benches: parses the registry when its path is listed,
 * then reads every segment that has a Meta stream through read_segment with one budget shared by
 * all segments. Each segment's decoded facts and any error, with the stage that raised it, go into
 * a SegmentOutcome; errors are recorded rather than thrown, so later segments are still read.
 * is_rse_reader_text tells whether an error text is one the reader produces, and summary reduces a
 * survey to one line.
 */
#include "support/rse_survey.hpp"

#include <set>

#include "storage/rse/segment_reader.hpp"
#include "storage/rse/storage_name.hpp"

namespace plenwick::testkit::rse {

namespace prse = plenwick::rse;

namespace {

// The mark is a u32 length then that many bytes; a length over 64 or past the end yields an empty
// string, e.g. n = 5 needs at least 9 bytes.
std::string read_mark(ByteView meta) {
    if (meta.size() < 4) return {};
    std::uint32_t n = load_u32le(meta.data());
    if (n > 64 || meta.size() < 4 + n) return {};
    return std::string(as_chars(meta.subspan(4, n)));
}

void survey_segment(SegmentOutcome& s, const prse::SegmentStreams& streams, const prse::RegistryIndex& registry,
                    const StreamReader& read, prse::SegmentBudget& budget) {
    // The Meta stream's format mark is kept as stored, also when it is not
    // the one the reader knows.
    const prse::StreamBytes marked = [&](std::string_view path) {
        // Captured whenever read_segment fetches the Meta path, before its own checks, so the mark
        // is set even if reading then fails.
        auto bytes = read(path);
        if (bytes.ok() && path == streams.meta_path) s.meta_mark = read_mark(*bytes);
        return bytes;
    };
    prse::SegmentRead got;
    const prse::SegmentReadOptions options{
        .reader_of_type = survey_reader, .check_envelope = true, .keep_trailer_references = true};
    // Each part of `got` is checked on its own, so an outcome keeps every part that was decoded
    // even when status is an error.
    const prse::SegmentStatus status = prse::read_segment(streams, marked, registry, budget, options, got);
    // Compares the storage name of the decoded id with the token taken from the stream path.
    if (got.identity) s.token_matches_id = prse::guid_storage_name(got.identity->segment_id) == s.token;
    if (got.owner) {
        s.type_name = got.owner->type_name;
        s.major = got.owner->segment_major;
    }
    if (got.meta) {
        s.meta_codec = got.meta->codec;
        s.meta_inflated = got.meta->inflated_length;
    }
    if (got.body) {
        s.bulk_codec = got.body->codec;
        s.bulk_inflated = got.body->bytes.size();
    }
    if (got.bulk) s.records = got.bulk->records.size();
    if (!status.ok()) {
        s.error = status.error().text;
        s.error_stream = prse::stage_word(status.error().stage);
    }
}

}  // namespace

// A type name starting with "Dl" reads as a drawing, any other as a part.
prse::SegmentReader survey_reader(std::string_view type_name) {
    return type_name.starts_with("Dl") ? prse::SegmentReader::drawing : prse::SegmentReader::part;
}

// Exact matches come from `fixed`; any text starting with one of `prefixed` also matches, since
// rfind at position 0 tests only the start, e.g. any text beginning "meta section ".
bool is_rse_reader_text(const std::string& text) {
    static const std::set<std::string> fixed = {
        "unsupported RSe meta profile", "RSe aggregate work limit exceeded",
        "RSe forward section span mismatch", "truncated meta terminal id", "meta backward span underflow",
        "invalid meta backward span", "meta backward section length mismatch", "unsupported DC meta section 9 tag",
        "meta section chain does not join type footer", "absent RSe type index",
        "RSe trailing record length mismatch", "trailer property limit", "invalid trailer reference marker",
        "missing RSe bulk terminal marker", "major31 B envelope/codec mismatch", "decompression byte limit exceeded",
        "trailing data after zstd frame", "deflate decompression error", "incomplete zlib member",
        "trailing data after zlib member", "invalid UTF-8", "invalid UTF-16", "length overflow",
        "metadata identity has no decoded registry owner",
        "duplicate registry identities; metadata owner is ambiguous", "invalid Meta6 bitmap short",
        "Meta6 bitmap page budget", "invalid Meta6 bitmap extent", "invalid Meta6 bitmap masks",
        "noncanonical Meta6 bitmap byte", "invalid Meta6 range short", "invalid Meta6 range",
        "unknown Meta6 bitmap discriminator", "Meta6 allocator budget", "Meta6 context budget",
        "unordered Meta6 contexts", "Meta6 terminal budget",
    };
    static const char* prefixed[] = {"RSe type table exceeds ", "meta section ", "truncated structure at byte ",
                                     "count ", "unconsumed structure suffix at ", "unsupported trailer property type ",
                                     "zstd frame: "};
    if (fixed.count(text)) return true;
    for (const char* p : prefixed) {
        if (text.rfind(p, 0) == 0) return true;
    }
    return false;
}

// The registry error wins; otherwise the first segment error in survey order, prefixed by its
// stage word.
std::string DatabaseOutcome::summary() const {
    if (!registry_error.empty()) return "registry: " + registry_error;
    for (const auto& s : segments) {
        if (!s.error.empty()) return s.error_stream + ": " + s.error;
    }
    return "decoded";
}

DatabaseOutcome survey_segment_database(const std::vector<std::string>& paths, const StreamReader& read,
                                        const Limits& limits) {
    DatabaseOutcome out;
    std::vector<prse::RegistryEntry> entries;
    // Set only by an exact match of the registry path.
    for (const auto& p : paths) out.has_registry |= p == prse::kSegmentRegistryPath;
    if (out.has_registry) {
        auto bytes = read(prse::kSegmentRegistryPath);
        // Registry parsing gets an unbounded work budget; `limits` applies only to segment reads.
        // A failed stream read becomes a registry error carrying the read's text.
        std::uint64_t work = UINT64_MAX;
        auto reg = bytes.ok() ? prse::parse_segment_registry_entries(*bytes, work)
                              : Result<std::vector<prse::RegistryEntry>>(Error(bytes.error_text()));
        if (reg.ok()) {
            entries = std::move(*reg);
            out.registry_entries = entries.size();
        } else {
            out.registry_error = reg.error_text();
        }
    }
    // Built even from no entries when the registry is absent or unparsed, so segments are still
    // read against it.
    const prse::RegistryIndex registry(entries);
    prse::SegmentBudget budget = prse::SegmentBudget::from_limits(limits);
    const std::vector<std::string_view> views(paths.begin(), paths.end());
    const prse::SegmentStreamIndex index(views);
    for (const prse::SegmentStreams& streams : index.segments()) {
        // Segments with only a bulk stream are not surveyed.
        if (!streams.has_meta()) continue;
        SegmentOutcome s;
        s.token = std::string(streams.token);
        survey_segment(s, streams, registry, read, budget);
        out.segments.push_back(std::move(s));
    }
    return out;
}

}  // namespace plenwick::testkit::rse
