#include "support/rse_survey.hpp"

#include <map>
#include <set>

#include "storage/inflate.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/meta_stream.hpp"
#include "storage/rse/registry.hpp"
#include "storage/rse/storage_name.hpp"

namespace plenwick::testkit::rse {

namespace prse = plenwick::rse;

namespace {

struct Pair {
    std::string meta;
    std::string bulk;
};

std::map<std::string, Pair> pair_streams(const std::vector<std::string>& paths) {
    std::map<std::string, Pair> tokens;
    for (const auto& p : paths) {
        if (p.rfind(prse::kRseStorage, 0) != 0) continue;
        std::string rest = p.substr(prse::kRseStorage.size());
        if (rest.size() < 2 || rest.find('/') != std::string::npos) continue;
        if (rest[0] == 'M') tokens[rest.substr(1)].meta = p;
        if (rest[0] == 'B') tokens[rest.substr(1)].bulk = p;
    }
    return tokens;
}

std::string read_mark(ByteView meta) {
    if (meta.size() < 4) return {};
    std::uint32_t n = load_u32le(meta.data());
    if (n > 64 || meta.size() < 4 + n) return {};
    return std::string(as_chars(meta.subspan(4, n)));
}

struct Budgets {
    std::uint64_t inflation;
    std::uint64_t work = UINT64_MAX;
};

void fail(SegmentOutcome& s, std::string_view stream, std::string text) {
    s.error = std::move(text);
    s.error_stream = stream;
}

void survey_segment(SegmentOutcome& s, const Pair& pair, const std::vector<prse::RegistryEntry>& entries,
                    const StreamReader& read, const Limits& limits, Budgets& budgets) {
    auto meta_bytes = read(pair.meta);
    if (!meta_bytes.ok()) return fail(s, "meta", meta_bytes.error_text());
    s.meta_mark = read_mark(*meta_bytes);
    auto id = prse::probe_meta_header(*meta_bytes);
    if (!id.ok()) return fail(s, "meta", id.error_text());
    s.token_matches_id = prse::guid_storage_name(id->segment_id) == s.token;
    const prse::RegistryEntry* owner = nullptr;
    int matches = 0;
    for (const auto& e : entries) {
        if (e.segment_id == id->segment_id) {
            owner = &e;
            ++matches;
        }
    }
    if (matches == 0) return fail(s, "bind", "metadata identity has no decoded registry owner");
    if (matches > 1) return fail(s, "bind", "duplicate registry identities; metadata owner is ambiguous");
    s.type_name = owner->type_name;
    s.major = owner->segment_major;
    auto meta = prse::parse_meta_stream(*meta_bytes, limits, budgets.inflation, budgets.work,
                                        meta_options_for(owner->type_name, owner->segment_major));
    if (!meta.ok()) return fail(s, "meta", meta.error_text());
    s.meta_codec = meta->codec;
    s.meta_inflated = meta->inflated_length;
    if (pair.bulk.empty()) return fail(s, "bulk", "no paired B stream");
    auto bulk_bytes = read(pair.bulk);
    if (!bulk_bytes.ok()) return fail(s, "bulk", bulk_bytes.error_text());
    if (bulk_bytes->size() < prse::kBulkPrefixBytes) return fail(s, "bulk", "truncated B-stream prefix");
    if (owner->segment_major == prse::kEnvelopeMajor) {
        if (Status env = prse::check_b_stream_envelope(*bulk_bytes); !env.ok()) return fail(s, "bulk", env.error_text());
    }
    auto body = decompress_stream(ByteView(*bulk_bytes).subspan(prse::kBulkPrefixBytes), limits.max_inflated_bytes,
                                  budgets.inflation);
    if (!body.ok()) return fail(s, "bulk", body.error_text());
    s.bulk_codec = body->codec;
    s.bulk_inflated = body->bytes.size();
    auto bulk = prse::parse_bulk_records(body->bytes, *meta, owner->segment_major, budgets.work, true);
    if (!bulk.ok()) return fail(s, "bulk", bulk.error_text());
    s.records = bulk->records.size();
}

}  // namespace

prse::MetaParseOptions meta_options_for(std::string_view type_name, std::uint8_t major) {
    if (major == prse::kEnvelopeMajor) return {256, false, false, true};
    if (type_name == "DlDocDcSegmentType") return {4096, true, false, false};
    if (type_name == "DlSheetDcSegmentType") return {256, true, false, false};
    return {};
}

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
    for (const auto& p : paths) out.has_registry |= p == prse::kSegmentRegistryPath;
    if (out.has_registry) {
        auto bytes = read(prse::kSegmentRegistryPath);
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
    Budgets budgets{limits.max_total_inflated_bytes};
    for (const auto& [token, pair] : pair_streams(paths)) {
        if (pair.meta.empty()) continue;
        SegmentOutcome s;
        s.token = token;
        survey_segment(s, pair, entries, read, limits, budgets);
        out.segments.push_back(std::move(s));
    }
    return out;
}

}  // namespace plenwick::testkit::rse
