// Shared helpers of the read pipeline tests: reading a built document and
// looking into the result.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_writer.hpp"
#include "inspect/read_document.hpp"
#include "storage/rse/storage_name.hpp"
#include "support/document_builder.hpp"

namespace plenwick::inspect::test {

// A kernel carrier holding `sab`.
inline testkit::CarrierLayout with_sab(Bytes sab) {
    testkit::CarrierLayout c;
    c.sab = std::move(sab);
    return c;
}

// Reads with geometry under the source id "doc". A failed read records a non-fatal test failure
// carrying the error text and returns an empty result, so the calling test keeps running its
// checks.
inline DocumentReadResult read_ok(const Bytes& doc, const SelectionRequest& request = {},
                                  const Limits& limits = Limits::hard()) {
    auto r = read_document_with_geometry(doc, "doc", limits, request);
    if (!r) ADD_FAILURE() << r.error_text();
    return r ? std::move(*r) : DocumentReadResult{};
}

// Inspects only, with no selection request. The selection tests show that this leaves the
// selection not_requested.
inline DocumentReadResult scan_ok(const Bytes& doc, const Limits& limits = Limits::hard()) {
    auto r = inspect_document_with_candidates(doc, "doc", limits);
    if (!r) ADD_FAILURE() << r.error_text();
    return r ? std::move(*r) : DocumentReadResult{};
}

template <class T>
std::string json_of(const T& record) {
    JsonWriter w;
    write_json(w, record);
    auto text = std::move(w).finish();
    // On a writer error the text starts with "writer failed: ", so a JSON comparison fails and
    // shows the cause instead of throwing.
    return text ? *text : "writer failed: " + text.error_text();
}

inline std::vector<std::string> codes_of(const std::vector<Diagnostic>& diagnostics) {
    std::vector<std::string> codes;
    for (const auto& d : diagnostics) codes.push_back(d.code);
    return codes;
}

inline std::vector<std::string> messages_of(const std::vector<Diagnostic>& diagnostics) {
    std::vector<std::string> messages;
    for (const auto& d : diagnostics) messages.push_back(d.message);
    return messages;
}

// The stream paths of the default part's B-rep segment.
inline std::string brep_meta_path(std::uint8_t seed = 0x10) {
    // Both paths are derived from the GUID built from the same seed, so with equal seeds they name
    // the two streams of one segment.
    return (rse::meta_stream_path(testkit::rse::guid_from_seed(seed)));
}
inline std::string brep_bulk_path(std::uint8_t seed = 0x10) {
    return (rse::bulk_stream_path(testkit::rse::guid_from_seed(seed)));
}

}  // namespace plenwick::inspect::test
