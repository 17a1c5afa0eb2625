/*
 * Tests the writer of assembly metadata segment streams by encoding tables from a fixed allocation
 * of a two-occurrence plan and reading them back with the RSe metadata parser. The bitmap test
 * checks byte-exact meta6 page encodings and the error text of each refused page. The segment
 * tests check what the parser recovers, where the compressed body starts, the header allocator
 * pair, and one refusal for each edited table field. Every refusal runs on its own copy of the
 * inputs, so edits never carry over between cases.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/hex.hpp"
#include "base/limits.hpp"
#include "storage/rse/meta_stream.hpp"
#include "write/assembly/assembly_allocation.hpp"
#include "write/assembly/iam_meta_stream.hpp"

namespace plenwick::write {
namespace {

// Places one part twice, as Part:1 and Part:2, and draws segment identifiers through draw_guid_v4.
// The checks are EXPECT rather than ASSERT because gtest's ASSERT macros need a function that
// returns void.
AssemblyPlan two_occurrence_plan() {
    AuthoredPart part;
    part.relative_path = "Part.ipt";
    // The chained assignment gives the document and database revision identifiers one GUID text.
    part.document_id = part.database_revision_id = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    part.sha256 = std::string(64, 'a');
    part.display_name = "Part";
    part.bounds_cm = std::array<double, 6>{0, 0, 0, 1, 1, 1};
    auto outline = new_assembly_plan("Assembly");
    EXPECT_TRUE(outline);
    EXPECT_TRUE(add_plan_occurrence(*outline, part, "Part:1"));
    EXPECT_TRUE(add_plan_occurrence(*outline, part, "Part:2"));
    auto plan = assign_segment_roles(*outline, draw_guid_v4);
    EXPECT_TRUE(plan);
    return *plan;
}

// The ids go in exactly as given, repeats and values outside the extent included, so the encoder's
// own checks are what the tests exercise.
ProfileValue page(std::uint64_t kind, std::uint64_t start, std::uint64_t end, std::vector<std::uint64_t> ids) {
    ProfileValue p = ProfileValue::object();
    p["kind"] = kind;
    p["start"] = start;
    p["end"] = end;
    p["selected_ids"] = ids;
    return p;
}

// Wraps the pages in a meta6 block with allocator 41, which appears as 29000000 in the encoded
// bytes, and empty contexts and terminal lists.
ProfileValue meta6_of(std::vector<ProfileValue> blocks) {
    ProfileValue m = ProfileValue::object();
    m["allocator"] = 41u;
    m["blocks"] = blocks;
    m["contexts"] = ProfileValue::array();
    m["terminal"] = ProfileValue::array();
    return m;
}

// Folds success and failure into one string, hex on success and the error text otherwise, so a
// single EXPECT_EQ can expect either.
std::string outcome(const Result<Bytes>& r) { return r ? bytes_to_hex(*r) : r.error_text(); }

TEST(IamMeta6, BitmapPagesAndTheirRefusals) {
    // The ids fall into 32 groups of eight over 0..255. Groups 0, 1 and 14 (112..119) are full and
    // groups 2, 3, 12 and 13 are partial, which gives a group mask of 0x700F and a partial mask of
    // 0x300C. Group 2 holds 17 and 21, bits 1 and 5, hence the partial byte 0x22.
    std::vector<std::uint64_t> ids;
    for (std::uint64_t n = 0; n <= 15; ++n) ids.push_back(n);
    for (std::uint64_t n : {17, 21, 25, 26}) ids.push_back(n);
    for (std::uint64_t n = 28; n <= 31; ++n) ids.push_back(n);
    for (std::uint64_t n = 97; n <= 110; ++n) ids.push_back(n);
    for (std::uint64_t n = 112; n <= 119; ++n) ids.push_back(n);
    ids.push_back(17);  // a repeat counts once
    // page: kind, 0, start, group mask, partial mask, partial bytes; then the end of pages and the allocator.
    EXPECT_EQ(outcome(encode_iam_meta6_block(meta6_of({page(1, 0, 256, ids)}))),
              "010000" "00000000" "0f700000" "0c300000" "22f6fe7f" "000000" "29000000" "0000" "0000");
    // The expected bytes hold start 256 (00010000) and end 512 (00020000) with a zero half between
    // them. Id 300 only has to lie inside the extent, as the refusal of 600 below shows.
    EXPECT_EQ(outcome(encode_iam_meta6_block(meta6_of({page(2, 256, 512, {300})}))),
              "020000" "00010000" "0000" "00020000" "000000" "29000000" "0000" "0000");
    // A kind-1 page whose span is not 256 is refused as a kind error. A 256-wide span that starts
    // at 128, or that misses its ids, is an extent error. Kind 2 accepts 0..512 but not 0..65537,
    // and kind 3 is refused as a kind.
    const std::vector<std::pair<ProfileValue, std::string_view>> refusals = {
        {page(1, 0, 255, {1}), kInvalidBitmapKind},
        {page(1, 128, 384, {130}), kInvalidBitmapExtent},
        {page(2, 0, 512, {600}), kInvalidBitmapExtent},
        {page(2, 0, 65537, {}), kInvalidBitmapExtent},
        {page(3, 0, 256, {}), kInvalidBitmapKind},
        {page(1, 256, 512, {3}), kInvalidBitmapExtent},
        // An id equal to the extent's end lies outside it (for kind 1, past the 32 groups).
        {page(1, 0, 256, {256}), kInvalidBitmapExtent},
        {page(2, 256, 512, {512}), kInvalidBitmapExtent},
    };
    // Streaming p prints the offending page when a case fails.
    for (const auto& [p, expected] : refusals) EXPECT_EQ(outcome(encode_iam_meta6_block(meta6_of({p}))), expected) << p;
}

// For each owner table, one 12-byte zero payload is encoded per graph record of that owner, so the
// parsed record count can be matched against the graph.
TEST(IamMetaStream, EverySegmentOfAnAllocationReadsBack) {
    const AssemblyPlan plan = two_occurrence_plan();
    auto allocation = allocate_fixed_assembly(plan);
    ASSERT_TRUE(allocation) << allocation.error_text();
    const ProfileValue& tables = (*allocation)["tables"]["owners"];
    for (std::size_t k = 0; k < tables.size(); ++k) {
        const std::string name = tables[k]["name"];
        const std::size_t records = (*allocation)["graph"]["owners"][name].size();
        std::vector<Bytes> payloads(records, Bytes(12, 0));
        auto stream = encode_iam_segment(tables[k], plan, k, payloads);
        ASSERT_TRUE(stream) << name << ": " << stream.error_text();
        rse::MetaParseOptions options;
        // The parser is told to expect the meta6 block that encode_iam_segment writes.
        options.meta6 = true;
        // The inflation budget starts at the hard limit and the work budget is unbounded. Both are
        // passed to the parser as variables, not constants.
        std::uint64_t inflation = Limits::hard().max_inflated_bytes, work = UINT64_MAX;
        auto read = rse::parse_meta_stream(*stream, rse::MetaLimits(Limits::hard()), inflation, work, options);
        ASSERT_TRUE(read) << name << ": " << read.error_text();
        EXPECT_EQ(read->display_name, name);
        // The parsed segment id must equal the id of the plan segment with the same name.
        EXPECT_EQ(read->segment_id, *find_iam_segment(plan.segments, name));
        EXPECT_EQ(read->record_words.size(), records) << name;
        EXPECT_EQ(read->type_table.size(), tables[k]["classes"].size()) << name;
        // The plain header: 88 bytes and the name's UTF-16 units.
        // The flags word stands 13 bytes before the end of the plain header of 88 bytes and the name.
        EXPECT_EQ(load_u32le(stream->data() + 88 + 2 * name.size() - 13), 16u) << name;
    }
}

TEST(IamMetaStream, HeaderAllocatorPairAndRefusals) {
    const AssemblyPlan plan = two_occurrence_plan();
    auto allocation = allocate_fixed_assembly(plan);
    ASSERT_TRUE(allocation);
    const ProfileValue dc = (*allocation)["tables"]["owners"][0];
    // The first owner table is encoded as segment index 2 with three 4-byte payloads.
    auto stream = encode_iam_segment(dc, plan, 2, std::vector<Bytes>(3, Bytes(4, 0)));
    ASSERT_TRUE(stream);
    auto body = rse::meta_compressed_body(*stream);
    ASSERT_TRUE(body);
    // 110 is the 88-byte plain header plus two bytes per name unit, so this table's name has 11
    // UTF-16 units.
    EXPECT_EQ(static_cast<std::size_t>(body->data() - stream->data()), 110u);
    std::uint64_t inflation = Limits::hard().max_inflated_bytes, work = UINT64_MAX;
    rse::MetaParseOptions options;
    // keep_raw_sections makes the parser keep the undecoded sections, so the tag-2 section can be
    // searched as bytes.
    options.keep_raw_sections = true;
    auto read = rse::parse_meta_stream(*stream, rse::MetaLimits(Limits::hard()), inflation, work, options);
    ASSERT_TRUE(read) << read.error_text();
    const auto pair = std::ranges::find_if(read->raw_sections, [](const auto& s) { return s.tag == 2; });
    ASSERT_NE(pair, read->raw_sections.end());
    // [2, 0, 0] and [8, allocator 47, 0].
    EXPECT_NE(bytes_to_hex(pair->bytes).find("02000000" "00000000" "0000" "08000000" "2f000000" "0000"), std::string::npos)
        << bytes_to_hex(pair->bytes);

    using Edit = std::function<void(ProfileValue&)>;
    // Each edit breaks one field of a copy of the table: header_words is dropped or pushed past
    // u16, a name or object owner has no plan segment, the dependency order names an absent class,
    // a dependency contradicts the order, the allocator is negative, or roots is missing.
    const std::vector<std::pair<Edit, std::string_view>> refusals = {
        {[](ProfileValue& t) { t.erase("header_words"); }, kMissingIamShorts},
        {[](ProfileValue& t) { t["header_words"][0] = 65536u; }, kOutOfRangeConversion},
        {[](ProfileValue& t) { t["name"] = "OtherSegment"; }, kMissingIamSegment},
        {[](ProfileValue& t) { t["object_owners"].push_back("OtherSegment"); }, kMissingIamSegment},
        {[](ProfileValue& t) { t["dependency_order"][0] = "00000000-0000-0000-0000-000000000001"; },
         kMissingDependencyClass},
        {[](ProfileValue& t) {
             t["classes"][0]["dependencies"].push_back(t["classes"][1]["guid"]);
         }, kDependencyOrderDiffers},
        {[](ProfileValue& t) { t["meta6"]["allocator"] = -1; }, kProfileIntegerOutsideU32},
        {[](ProfileValue& t) { t.erase("roots"); }, "missing profile array roots"},
    };
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        ProfileValue t = dc;
        refusals[i].first(t);
        auto r = encode_iam_segment(t, plan, 0, {});
        // A success is reported as the word written, so an edit that is not refused fails against
        // the expected text.
        EXPECT_EQ(r ? "written" : r.error_text(), refusals[i].second) << "case " << i;
    }
}

}  // namespace
}  // namespace plenwick::write
