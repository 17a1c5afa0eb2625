/*
 * Checks which compound-file paths count as property-set streams: a last name starting with \x05,
 * or exactly "CONTENTS" inside a storage whose name starts with \x05. Empty segments from "//" are
 * accepted and case matters. A trailing slash, the root and the empty path are refused.
 */
#include "storage/property/stream_paths.hpp"

#include <gtest/gtest.h>

namespace plenwick::property {
namespace {

TEST(PropertySetStreamPath, MarkedNamesAndContentsOfMarkedStorages) {
    EXPECT_TRUE(is_property_set_stream_path("/\x05SummaryInformation"));
    EXPECT_TRUE(is_property_set_stream_path("//\x05SummaryInformation"));
    EXPECT_TRUE(is_property_set_stream_path("/CacheGraphics/\x05" "DocumentSummaryInformation"));
    EXPECT_TRUE(is_property_set_stream_path("/\x05Storage/CONTENTS"));
    EXPECT_TRUE(is_property_set_stream_path("/A/\x05Storage/CONTENTS"));
    EXPECT_FALSE(is_property_set_stream_path("/CONTENTS"));
    EXPECT_FALSE(is_property_set_stream_path("/Storage/CONTENTS"));
    EXPECT_FALSE(is_property_set_stream_path("/\x05Storage/Other"));
    EXPECT_FALSE(is_property_set_stream_path("/\x05Storage/contents"));
    EXPECT_FALSE(is_property_set_stream_path("/\x05Storage/"));
    EXPECT_FALSE(is_property_set_stream_path("/RSeStorage/RSeSegInfo"));
    EXPECT_FALSE(is_property_set_stream_path("/"));
    EXPECT_FALSE(is_property_set_stream_path(""));
}

}  // namespace
}  // namespace plenwick::property
