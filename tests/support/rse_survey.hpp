// A survey of a document's segment database through the segment reader:
// the registry, then every segment under /RSeStorage that has a Meta stream,
// read whole (Meta bound to its registry entry and parsed with its segment
// type's options, bulk stream inflated and split), with what each step
// found. Corpus tests and the benchmark run it over real documents; it reads
// streams through a callback so that it needs no compound file of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "storage/rse/segment_reader.hpp"

namespace plenwick::testkit::rse {

struct SegmentOutcome {
    std::string token;  // the storage name after "M"/"B"
    std::string type_name;
    std::optional<std::uint8_t> major;
    std::string meta_mark;  // the Meta format mark as stored, when it reads
    std::string meta_codec;
    std::string bulk_codec;
    std::uint64_t meta_inflated = 0;
    std::uint64_t bulk_inflated = 0;
    std::uint64_t records = 0;
    bool token_matches_id = false;
    std::string error;  // empty when Meta and bulk both decoded
    std::string error_stream;  // "meta", "bulk", "bind"
};

struct DatabaseOutcome {
    bool has_registry = false;
    std::string registry_error;
    std::uint64_t registry_entries = 0;
    std::vector<SegmentOutcome> segments;

    // "decoded", or the first error text met (registry first, then segments
    // in token order).
    std::string summary() const;
};

// The reader whose rules the survey reads a segment of this type by: the
// drawing reader for the drawing segment types ("Dl" names), the part
// framing for every other type.
plenwick::rse::SegmentReader survey_reader(std::string_view type_name);

// True for the texts the segment-database readers fail with: their own fixed
// texts, the structure reader's and the codecs' (zstd's own names aside).
bool is_rse_reader_text(const std::string& text);

using StreamReader = plenwick::rse::StreamBytes;

// `paths` lists every stream of the document; `read` returns a stream's bytes.
DatabaseOutcome survey_segment_database(const std::vector<std::string>& paths, const StreamReader& read,
                                        const Limits& limits);

}  // namespace plenwick::testkit::rse
