/*
 * Tests the checks inspect_document runs before and while admitting a compound file: limit
 * validation, the source identifier, the file size, CFB parsing, the stream count and the segment
 * registry. Documents come from the test kit's builder with a default or adjusted layout, and
 * error_of reduces each outcome to its error text, which is empty on success.
 */
#include <gtest/gtest.h>

#include "inspect/read_document.hpp"
#include "support/cfb_builder.hpp"
#include "support/document_builder.hpp"

namespace plenwick::inspect {
namespace {

using testkit::DocumentKind;
using testkit::DocumentLayout;

// Returns "" on success, so one comparison covers both admitted and refused inputs.
std::string error_of(const Bytes& data, std::string_view source_id, const Limits& limits) {
    auto r = inspect_document(data, source_id, limits);
    return r ? "" : r.error_text();
}

TEST(ReadPipeline, ChecksComeInOrder) {
    const Bytes doc = testkit::build_document(DocumentLayout{});
    Limits over = Limits::hard();
    // The limits check comes first: it fails here even though the source identifier is empty too.
    over.max_candidates = 257;
    EXPECT_EQ(error_of(doc, "", over), "max_candidates exceeds hard limit 256");
    // Three bytes that are not a CFB still fail on the empty identifier, so that check runs before
    // any parsing.
    EXPECT_EQ(error_of(Bytes{1, 2, 3}, "", Limits::hard()), "source identifier is empty");
    Limits small = Limits::hard();
    // One byte under the document's size is refused, while exactly its size is admitted.
    small.max_file_bytes = doc.size() - 1;
    EXPECT_EQ(error_of(doc, "s", small), "file byte limit exceeded");
    small.max_file_bytes = doc.size();
    EXPECT_EQ(error_of(doc, "s", small), "");
    // Ten zero bytes pass the earlier checks and fail in the CFB parser, whose errors share the
    // "CFB: " prefix.
    EXPECT_EQ(error_of(Bytes(10), "s", Limits::hard()).substr(0, 5), "CFB: ");
}

TEST(ReadPipeline, StreamCountLimitCountsStreamsOnly) {
    const Bytes doc = testkit::build_document(DocumentLayout{});
    auto all = inspect_document(doc, "s", Limits::hard());
    ASSERT_TRUE(all.ok());
    Limits limits = Limits::hard();
    // The exact stream count of an admitted document is the tightest limit that still admits it.
    limits.max_streams = all->streams.size();
    EXPECT_EQ(error_of(doc, "s", limits), "");
    limits.max_streams -= 1;
    EXPECT_EQ(error_of(doc, "s", limits), "CFB stream count limit exceeded");
    limits.max_streams = 0;
    EXPECT_EQ(error_of(doc, "s", limits), "CFB stream count limit exceeded");
}

TEST(ReadPipeline, Admission) {
    struct Case {
        const char* name;
        DocumentKind kind;
        bool registry;
        const char* extra;  // an extra stream path
        const char* error;  // "" when admitted
        const char* admitted_kind;
    };
    // A presentation needs no registry; another kind is admitted only with the registry stream
    // present, and the stream name must match in letter case.
    const Case cases[] = {
        {"presentation without registry", DocumentKind::presentation, false, nullptr, "", "presentation"},
        {"nil clsid with registry", DocumentKind::other, true, nullptr, "", "unknown"},
        {"nil clsid without registry", DocumentKind::other, false, nullptr, "CFB has no Inventor segment registry",
         ""},
        {"registry in other letter case", DocumentKind::other, false, "/RSeStorage/RSESEGINFO",
         "CFB has no Inventor segment registry", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentLayout layout;
        layout.kind = c.kind;
        layout.registry = c.registry;
        // An other-kind document with a registry gets one segment of a neutral type, which
        // admission reports as kind "unknown".
        if (c.kind == DocumentKind::other && c.registry) {
            testkit::rse::SegmentLayout neutral;
            neutral.type_name = "NeutralType";
            layout.segments = {neutral};
        }
        if (c.extra) layout.extra_streams.emplace_back(c.extra, Bytes{1});
        auto r = inspect_document(testkit::build_document(layout), "s", Limits::hard());
        if (*c.error) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error_text(), c.error);
        } else {
            ASSERT_TRUE(r.ok()) << r.error_text();
            EXPECT_EQ(word(r->kind), c.admitted_kind);
        }
    }
}

TEST(ReadPipeline, StreamsInWalkOrderWithDeclaredSizes) {
    const Bytes doc = testkit::build_document(DocumentLayout{});
    auto r = inspect_document(doc, "s", Limits::hard());
    ASSERT_TRUE(r.ok());
    ASSERT_FALSE(r->streams.empty());
    // The root CLSID of the default layout.
    EXPECT_EQ(r->root_clsid, "4d29b490-49b2-11d0-93c3-7e0706000000");
    bool registry = false;
    for (const auto& s : r->streams) {
        EXPECT_EQ(s.path.front(), '/');
        if (s.path == "/RSeStorage/RSeSegInfo") registry = s.bytes > 0;
    }
    EXPECT_TRUE(registry);
    // inspect_document alone leaves the geometry unscanned, so the document status is
    // geometry_unavailable.
    EXPECT_EQ(word(r->status), "geometry_unavailable");
    EXPECT_EQ(word(r->geometry.status), "not_scanned");
}

}  // namespace
}  // namespace plenwick::inspect
