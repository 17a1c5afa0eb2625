// Reads property-set streams the way the document inventory does (one
// budget for all streams of a document, thumbnails of every decoded set) and
// reports everything as JSON, for tests that compare with other readers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/diagnostic.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "storage/property/budget.hpp"
#include "storage/property/property_set.hpp"
#include "storage/thumbnail/thumbnail.hpp"

namespace plenwick::testkit {

struct ThumbnailFailure {
    std::string stream;
    std::uint32_t pid;
    std::string message;
};

struct StreamFailure {
    std::string stream;
    std::string message;
};

class PropertyProbe {
public:
    explicit PropertyProbe(const Limits& limits = Limits::hard(), SharedText source_id = "probe")
        : budget_(property::PropertyBudget::from_limits(limits)), source_id_(std::move(source_id)) {}

    // Decodes one stream and the thumbnails of its sets.
    void add_stream(ByteView bytes, std::string_view path);
    // A stream that could not be read.
    void add_unreadable(std::string_view path, std::string message);

    // {"property_sets":[...],"stream_failures":[...],"thumbnails":[...],
    //  "thumbnail_failures":[...],"diagnostics":[...]}
    std::string json() const;

    const std::vector<property::PropertySet>& sets() const { return sets_; }
    const std::vector<thumbnail::Thumbnail>& thumbnails() const { return thumbnails_; }
    const std::vector<ThumbnailFailure>& thumbnail_failures() const { return thumbnail_failures_; }
    const std::vector<StreamFailure>& stream_failures() const { return stream_failures_; }
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

private:
    property::PropertyBudget budget_;
    SharedText source_id_;
    std::vector<property::PropertySet> sets_;
    std::vector<StreamFailure> stream_failures_;
    std::vector<thumbnail::Thumbnail> thumbnails_;
    std::vector<ThumbnailFailure> thumbnail_failures_;
    std::vector<Diagnostic> diagnostics_;
};

// Opens the compound file and decodes every property-set stream in walk
// order, each read whole under `max_stream_bytes`; fails only when the file
// does not open.
Result<PropertyProbe> probe_document(ByteView file, const Limits& limits = Limits::hard());

}  // namespace plenwick::testkit
