/*
 * Pairs each segment's Meta and bulk streams by the storage name after their leading letter. One
 * pass hashes each token to find or append its entry, and records the path and its list position
 * under its letter. A sort by token then lets both find overloads binary-search.
 */
#include "storage/rse/segment_streams.hpp"

#include <algorithm>

#include "base/hash_slots.hpp"
#include "storage/rse/storage_name.hpp"

namespace plenwick::rse {

SegmentStreamIndex::SegmentStreamIndex(std::span<const std::string_view> paths) {
    HashSlots slot_of;  // token to position in segments_
    slot_of.reset(paths.size());
    segments_.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string_view path = paths[i];
        const std::string_view meta = segment_storage_name(path, 'M');
        const std::string_view token = meta.empty() ? segment_storage_name(path, 'B') : meta;
        if (token.empty()) continue;
        const auto next = static_cast<std::uint32_t>(segments_.size());
        const std::uint32_t at =
            slot_of.insert(text_hash(token), next, [&](std::uint32_t k) { return segments_[k].token == token; });
        // A returned position equal to next is taken as a new token, so the entry is appended
        // before segments_[at] below reads it.
        if (at == next) {
            segments_.emplace_back();
            segments_.back().token = token;
        }
        SegmentStreams& s = segments_[at];
        if (!meta.empty()) {
            s.meta_index = i;
            s.meta_path = path;
        } else {
            s.bulk_index = i;
            s.bulk_path = path;
        }
    }
    // Sorting waits until the pass ends because the hash slots hold positions in segments_. Tokens
    // are unique, so the order is total.
    std::sort(segments_.begin(), segments_.end(),
              [](const SegmentStreams& a, const SegmentStreams& b) { return a.token < b.token; });
}

const SegmentStreams* SegmentStreamIndex::find(std::string_view token) const {
    auto it = std::lower_bound(segments_.begin(), segments_.end(), token,
                               [](const SegmentStreams& s, std::string_view t) { return s.token < t; });
    return it != segments_.end() && it->token == token ? &*it : nullptr;
}

const SegmentStreams* SegmentStreamIndex::find(const GuidBytes& segment_id) const {
    return find(guid_storage_name(segment_id));
}

}  // namespace plenwick::rse
