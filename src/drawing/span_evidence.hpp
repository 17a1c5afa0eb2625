// Evidence as the drawing reader keeps it: the source identifier, stream path
// and byte domain live once per stream in a shared origin, and each span
// holds only its offsets, so a million decoded fields cost no copies of the
// two texts. `materialize` gives the shared Evidence record when it is
// reported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/diagnostic.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kCfbStream = "cfb_stream";
inline constexpr std::string_view kInflatedStream = "inflated_stream";

struct EvidenceOrigin {
    std::string source_id;
    std::string stream;
    std::string_view byte_domain;  // kCfbStream or kInflatedStream
};

using OriginRef = std::shared_ptr<const EvidenceOrigin>;

inline OriginRef make_origin(std::string_view source_id, std::string_view stream, std::string_view domain) {
    return std::make_shared<const EvidenceOrigin>(
        EvidenceOrigin{std::string(source_id), std::string(stream), domain});
}

struct SpanEvidence {
    OriginRef origin;
    std::uint64_t start_offset = 0;
    std::uint64_t end_offset = 0;

    SpanEvidence narrow(std::uint64_t start, std::uint64_t end) const { return {origin, start, end}; }
    std::string_view stream() const { return origin ? std::string_view(origin->stream) : std::string_view(); }

    Evidence materialize() const {
        Evidence e;
        if (origin) {
            e.source_id = origin->source_id;
            e.stream = origin->stream;
            e.byte_domain = std::string(origin->byte_domain);
        }
        e.start_offset = start_offset;
        e.end_offset = end_offset;
        return e;
    }

    friend bool operator==(const SpanEvidence& a, const SpanEvidence& b) {
        return a.start_offset == b.start_offset && a.end_offset == b.end_offset &&
               (a.origin == b.origin ||
                (a.origin && b.origin && a.origin->source_id == b.origin->source_id &&
                 a.origin->stream == b.origin->stream && a.origin->byte_domain == b.origin->byte_domain));
    }
};

}  // namespace plenwick::drawing
