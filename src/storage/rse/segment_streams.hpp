// The segment streams of a document: every Meta and bulk stream directly
// under /RSeStorage, paired by storage name. The index is built in one pass
// over the stream list and one sort of the names, so pairing costs the same
// for the hundredth segment as for the first.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "base/guid.hpp"

namespace plenwick::rse {

// One storage name and its streams. Paths and the token view the caller's
// path list, which must outlive the index.
struct SegmentStreams {
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

    std::string_view token;  // the storage name after "M"/"B"
    std::size_t meta_index = kAbsent;  // positions in the caller's path list
    std::size_t bulk_index = kAbsent;
    std::string_view meta_path;  // empty when absent
    std::string_view bulk_path;

    bool has_meta() const { return meta_index != kAbsent; }
    bool has_bulk() const { return bulk_index != kAbsent; }
};

class SegmentStreamIndex {
public:
    SegmentStreamIndex() = default;
    // Keeps a path only when it starts with "/RSeStorage/", the rest holds no
    // "/" and is at least two bytes long, and starts with "M" or "B". A later
    // path with the same token and letter replaces the earlier one.
    explicit SegmentStreamIndex(std::span<const std::string_view> paths);

    // Ascending byte order of the token. Not on a temporary index: the
    // streams view it.
    const std::vector<SegmentStreams>& segments() const& { return segments_; }
    const std::vector<SegmentStreams>& segments() const&& = delete;

    // The streams stored under `token`, or nullptr.
    const SegmentStreams* find(std::string_view token) const;
    // The streams named after a segment id (its storage name), or nullptr.
    const SegmentStreams* find(const GuidBytes& segment_id) const;

private:
    std::vector<SegmentStreams> segments_;
};

}  // namespace plenwick::rse
