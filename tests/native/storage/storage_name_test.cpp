/*
 * Pins how a 16-byte GUID becomes a 26-character storage name, and how stream paths under
 * /RSeStorage are built from such names and parsed back. Fixed rows tie known GUIDs to their
 * names. A bit-flip sweep checks where each input bit lands in the name, and two tables mark which
 * header paths and segment paths qualify.
 */
#include "storage/rse/storage_name.hpp"

#include <gtest/gtest.h>

#include "support/testkit.hpp"

namespace plenwick::rse {
namespace {

using testkit::hex;

GuidBytes guid(std::string_view text) { return testkit::guid_bytes(text); }

TEST(StorageName, KnownGuidsGiveTheirNames) {
    struct Row {
        const char* stored;
        const char* name;
    };
    const Row rows[] = {
        {"00000000000000000000000000000000", "aaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {"ffffffffffffffffffffffffffffffff", "666666666666666666666666pp"},
        {"9ec22ba4d411e80160002db3ee29fbb0", "scxqu5a5qeouzs1adaypwkpoik"},
        {"0102030405060708090a0b0c0d0e0f10", "cagaqbeaobqfgawcqjia5dqnaa"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(guid_storage_name(guid(row.stored)), row.name) << row.stored;
    }
    GuidBytes g = guid("9ec22ba4d411e80160002db3ee29fbb0");
    // The meta and bulk paths differ only in the letter, M or B, placed before the same name.
    EXPECT_EQ(meta_stream_path(g), "/RSeStorage/Mscxqu5a5qeouzs1adaypwkpoik");
    EXPECT_EQ(bulk_stream_path(g), "/RSeStorage/Bscxqu5a5qeouzs1adaypwkpoik");
}

TEST(StorageName, EveryBitReachesTheName) {
    // Flipping any one of the 128 bits changes exactly one character.
    GuidBytes base{};
    const std::string reference = guid_storage_name(base);
    for (int bit = 0; bit < 128; ++bit) {
        GuidBytes g = base;
        // bit / 8 picks the byte and bit % 8 the bit inside it; bit 13, for example, flips 0x20 in
        // byte 1.
        g[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        std::string name = guid_storage_name(g);
        ASSERT_EQ(name.size(), 26u);
        int differing = 0;
        // Exactly one differing character shows that no bit is dropped and none feeds two
        // characters; 26 characters give room for 130 bits, two more than the GUID has.
        for (std::size_t i = 0; i < 26; ++i) differing += name[i] != reference[i];
        EXPECT_EQ(differing, 1) << bit;
    }
}

TEST(StorageName, DatabaseHeaderPaths) {
    struct Row {
        const char* path;
        bool qualifies;
    };
    // A header path qualifies when it ends in RSeStorage, then V with one or more decimal digits
    // (leading zeros allowed), then RSeDb. Case matters, and a trailing slash, an extra level or
    // an empty level fails. Text before the first slash is accepted, but a doubled leading slash
    // is not.
    const Row rows[] = {
        {"/RSeStorage/V1/RSeDb", true},   {"/RSeStorage/V31/RSeDb", true},
        {"/RSeStorage/V007/RSeDb", true}, {"x/RSeStorage/V1/RSeDb", true},
        {"/RSeStorage/V/RSeDb", false},   {"/RSeStorage/V1/RSeDb/", false},
        {"/RSeStorage/V1/rsedb", false},  {"/RSeStorage/X1/RSeDb", false},
        {"/RSeStorage/v1/RSeDb", false},  {"/RSeStorage/V1a/RSeDb", false},
        {"/RSeStorage/A/V1/RSeDb", false}, {"/rsestorage/V1/RSeDb", false},
        {"/RSeStorage//RSeDb", false},    {"", false},
        {"/RSeStorage/V1", false},        {"//RSeStorage/V1/RSeDb", false},
    };
    for (const Row& row : rows) EXPECT_EQ(is_rsedb_stream_path(row.path), row.qualifies) << row.path;
}

TEST(StorageName, SegmentStreamPaths) {
    const GuidBytes segment{};
    EXPECT_EQ(meta_stream_path(segment), "/RSeStorage/M" + guid_storage_name(segment));
    EXPECT_EQ(bulk_stream_path("abc"), "/RSeStorage/Babc");
    struct Row {
        const char* path;
        char kind;
        const char* name;
    };
    // A row gives a name only when the path starts with /RSeStorage/ and the kind letter, and a
    // non-empty name without a slash follows. Any other path, including one with text in front,
    // gives an empty string.
    const Row rows[] = {
        {"/RSeStorage/Mabc", 'M', "abc"}, {"/RSeStorage/Babc", 'B', "abc"}, {"/RSeStorage/Babc", 'M', ""},
        {"/RSeStorage/M", 'M', ""},       {"/RSeStorage/Ma/b", 'M', ""},    {"/RSeStorage/V1/Mabc", 'M', ""},
        {"x/RSeStorage/Mabc", 'M', ""},   {"/rsestorage/Mabc", 'M', ""},    {"", 'B', ""},
    };
    for (const Row& row : rows) EXPECT_EQ(segment_storage_name(row.path, row.kind), row.name) << row.path;
}

}  // namespace
}  // namespace plenwick::rse
