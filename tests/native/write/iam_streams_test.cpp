/*
 * Tests the writers of assembly records and document streams against exact bytes and error texts.
 * Plans come from plan_with, which places one part once with part number P-1. The record tests use
 * a hand-written one-segment graph, and the registry test uses a fixed allocation of the plan.
 * Each refusal edits a fresh graph or table and expects an exact error text, with success reported
 * as written.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/guid.hpp"
#include "hex_text.hpp"
#include "storage/property/semantic_names.hpp"
#include "storage/rse/registry.hpp"
#include "write/assembly/assembly_allocation.hpp"
#include "write/assembly/iam_document_streams.hpp"
#include "write/assembly/iam_records.hpp"
#include "write/part/kernel_labels.hpp"
#include "write/property_set_writer.hpp"

namespace plenwick::write {
namespace {

// An empty creation_revision keeps the value assign_segment_roles chose. A non-empty text replaces
// it after the roles are assigned.
AssemblyPlan plan_with(std::string creation_revision = "") {
    AuthoredPart part;
    part.relative_path = "Part.ipt";
    part.document_id = part.database_revision_id = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    part.sha256 = std::string(64, 'a');
    part.display_name = "Part";
    part.bounds_cm = std::array<double, 6>{0, 0, 0, 1, 1, 1};
    auto outline = new_assembly_plan("Assembly");
    EXPECT_TRUE(outline);
    EXPECT_TRUE(set_plan_part_number(*outline, "P-1"));
    EXPECT_TRUE(add_plan_occurrence(*outline, part, "Part:1"));
    auto plan = assign_segment_roles(*outline, draw_guid_v4);
    EXPECT_TRUE(plan);
    if (!creation_revision.empty()) plan->creation_revision_id = creation_revision;
    return *plan;
}

TEST(IamRecords, SabIdentifiersAndTheEmptyCarrier) {
    StructWriter out;
    // A name without dashes is a single piece tagged 0x0d and followed by its length: the nine
    // letters of asmheader give 0d09.
    put_sab_identifier(out, "asmheader");
    EXPECT_EQ(hex(out.bytes()), "0d09" + bytes_to_hex(as_bytes(std::string_view("asmheader"))));
    StructWriter dashed;
    // A dashed name splits at each dash. Every piece but the last is tagged 0x0e and the last is
    // tagged 0x0d, each followed by its length, so End gives 0e03 and data gives 0d04.
    put_sab_identifier(dashed, "End-of-ASM-data");
    EXPECT_EQ(hex(dashed.bytes()), "0e03456e64" "0e026f66" "0e0341534d" "0d0464617461");

    // The third argument comes back 18 bytes before the end with its top bit set, so 25 becomes
    // 0x80000019 and 2 becomes 0x80000002. The fourth argument is stored as given, just before the
    // closing ffffffff.
    const Bytes dc = empty_carrier_payload("AmDcSegment", 14, 25, 0);
    const Bytes brep = empty_carrier_payload("AmBREPSegment", 2, 2, 0x80000003u);
    EXPECT_EQ(dc.size(), 346u + 8 + 32);
    EXPECT_EQ(brep.size(), 326u + 8 + 32);
    // The carrier opens with a zero word, then the second argument 14 as a u16 (0e00), then the
    // words 0x357 and 0x2c.
    EXPECT_EQ(hex(Bytes(dc.begin(), dc.begin() + 14)), "00000000" "0e00" "57030000" "2c000000");
    EXPECT_EQ(hex(Bytes(brep.end() - 18, brep.end())), "02000080" "01" "02000000" "00" "03000080" "ffffffff");
    EXPECT_EQ(hex(Bytes(dc.end() - 18, dc.end())), "19000080" "01" "02000000" "00" "00000000" "ffffffff");
}

// A one-segment graph whose records are edited per case.
ProfileValue small_graph() {
    // Record base/0 takes its assigned key and base/1 points at the only registry node. Record
    // base/2 points at itself twice, once in each local namespace.
    return ProfileValue::parse(R"({"owners":{"AmDcSegment":[
        {"role":"base/0","class":"a529d1e2-11d0-d090-0008-bcbb21eddc09","assigned_key":1,"recipe":{"kind":"fields","fields":[
          {"name":"k","kind":"u16","policy":"assigned-key"}]}},
        {"role":"base/1","class":"a529d1e2-11d0-d090-0008-bcbb21eddc09","assigned_key":null,"recipe":{"kind":"fields","fields":[
          {"name":"n","kind":"u32","policy":"registry-reference","target_node":"X/base/0/interface:a/context:b"}]}},
        {"role":"base/2","class":"6759d870-11d2-7838-6000-94b70b02ecb0","assigned_key":2,"recipe":{"kind":"fields","fields":[
          {"name":"q","kind":"u32","policy":"local-reference","namespace":"local_qualified","target_role":"base/2",
           "target_class":"6759d870-11d2-7838-6000-94b70b02ecb0"},
          {"name":"b","kind":"u32","policy":"local-reference","namespace":"local_bare","target_role":"base/2",
           "target_class":"6759d870-11d2-7838-6000-94b70b02ecb0"}]}}]},
      "registry_nodes":{"AmDcSegment":["X/base/0/interface:a/context:b"]}})");
}

TEST(IamRecords, FieldPoliciesAndTheirRefusals) {
    const AssemblyPlan plan = plan_with();
    auto written = encode_iam_records(small_graph(), plan);
    ASSERT_TRUE(written) << written.error_text();
    const std::vector<Bytes>& payloads = written->at("AmDcSegment");
    // The assigned key 1 is written as a u16.
    EXPECT_EQ(hex(payloads[0]), "0100");
    // The registry reference resolves to 1 for the first and only node listed in registry_nodes.
    EXPECT_EQ(hex(payloads[1]), "01000000");
    // Both local references name base/2, the third record, and write 3. The local_qualified
    // namespace sets the top bit (0x80000003) and local_bare leaves it clear.
    EXPECT_EQ(hex(payloads[2]), "03000080" "03000000");

    using Edit = std::function<void(ProfileValue&)>;
    // Returns a reference into g, so edits made through it change the graph under test. The
    // lambdas below capture it by reference.
    auto fields = [](ProfileValue& g, int r) -> ProfileValue& { return g["owners"]["AmDcSegment"][r]["recipe"]["fields"]; };
    // Keys must be unique, nonzero and below 65535, as the values 65535 and 0 and the repeated key
    // 1 on base/2 show. The spelling assigned_key is refused as unknown because the known policy
    // is assigned-key. A record with an empty field list breaks the record budget.
    const std::vector<std::pair<Edit, std::string_view>> cases = {
        {[](ProfileValue& g) { g["owners"]["AmDcSegment"][1]["role"] = "base/0"; }, kDuplicateIamRole},
        {[](ProfileValue& g) { g["owners"]["AmDcSegment"][0]["assigned_key"] = 65535u; }, kInvalidIamKey},
        {[](ProfileValue& g) { g["owners"]["AmDcSegment"][0]["assigned_key"] = 0u; }, kInvalidIamKey},
        {[](ProfileValue& g) { g["owners"]["AmDcSegment"][2]["assigned_key"] = 1u; }, kInvalidIamKey},
        {[](ProfileValue& g) { g["owners"]["AmDcSegment"][0]["recipe"]["kind"] = "other"; }, kUnknownIamRecipe},
        {[&](ProfileValue& g) { fields(g, 0)[0]["policy"] = "assigned_key"; }, kUnknownIamPolicy},
        {[&](ProfileValue& g) { fields(g, 1)[0]["target_node"] = "other"; }, kUnresolvedRegistryReference},
        {[&](ProfileValue& g) { fields(g, 2)[0]["target_role"] = "base/9"; }, kUnresolvedLocalReference},
        {[&](ProfileValue& g) { fields(g, 2)[0]["target_class"] = "x"; }, kIamTargetClassDiffers},
        {[&](ProfileValue& g) { fields(g, 2)[1]["namespace"] = "local"; }, kInvalidReferenceNamespace},
        {[&](ProfileValue& g) { fields(g, 0) = ProfileValue::array(); }, kIamRecordBudget},
        {[&](ProfileValue& g) { fields(g, 1)[0]["kind"] = "u48"; fields(g, 1)[0]["policy"] = "fixed";
                                 // 281474976710656 is 2^48, one past the largest u48, so a fixed
                                 // u48 field with that value is refused.
                                 fields(g, 1)[0]["value"] = 281474976710656u; }, kInvalidIamU48},
        {[](ProfileValue& g) {
             // An empty-asm-carrier recipe whose helper_role names no record is unresolved.
             g["owners"]["AmDcSegment"][0]["recipe"] = ProfileValue::parse(R"({"kind":"empty-asm-carrier","helper_role":"base/7"})");
         }, kUnresolvedCarrierHelper},
        {[](ProfileValue& g) {
             // The segment is copied as AmRxSegment together with its registry nodes, so its
             // references still resolve. The carrier recipe without a helper is then refused
             // because of its owner.
             g["owners"]["AmRxSegment"] = g["owners"]["AmDcSegment"];
             g["registry_nodes"]["AmRxSegment"] = g["registry_nodes"]["AmDcSegment"];
             g["owners"]["AmRxSegment"][0]["recipe"] = ProfileValue::parse(R"({"kind":"empty-asm-carrier","helper_role":null})");
         }, kUnknownCarrierOwner},
    };
    // Every case starts from a fresh small_graph, so edits never accumulate.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ProfileValue g = small_graph();
        cases[i].first(g);
        auto r = encode_iam_records(g, plan);
        EXPECT_EQ(r ? "written" : r.error_text(), cases[i].second) << "case " << i;
    }
}

TEST(IamRecords, BulkRecordsTrailersRootsAndPairs) {
    // The table registers two classes, and the record uses the second of them.
    ProfileValue table = ProfileValue::parse(R"({"classes":[{"guid":"a529d1e2-11d0-d090-0008-bcbb21eddc09"},
        {"guid":"1e5cbb86-11d2-b0cd-6000-aab70b02ecb0"}],"roots":[7],"root_pairs":[]})");
    ProfileValue records = ProfileValue::parse(R"([{"class":"1e5cbb86-11d2-b0cd-6000-aab70b02ecb0"}])");
    const std::vector<Bytes> payloads = {Bytes{1, 2, 3, 4}};
    auto stream = encode_iam_bulk_stream(table, records.get_ref<const ProfileValue::array_t&>(), payloads);
    ASSERT_TRUE(stream) << stream.error_text();
    // The envelope: 16 GUID bytes, u16 0x0204, then the frame.
    EXPECT_EQ(hex(Bytes(stream->begin() + 16, stream->begin() + 18)), "0402");
    // An empty record list with no payloads is accepted.
    auto empty = encode_iam_bulk_stream(table, ProfileValue::array_t{}, {});
    ASSERT_TRUE(empty);
    // A record whose class is not among the table's classes is refused.
    records[0]["class"] = "00000000-0000-0000-0000-000000000009";
    auto unregistered = encode_iam_bulk_stream(table, records.get_ref<const ProfileValue::array_t&>(), payloads);
    EXPECT_EQ(unregistered.error_text(), kUnregisteredIamClass);
    // roots given as a number instead of an array is reported as missing.
    table["roots"] = 5u;
    EXPECT_EQ(encode_iam_bulk_stream(table, ProfileValue::array_t{}, {}).error_text(), "missing profile array roots");
}

TEST(IamDocumentStreams, FixedLayouts) {
    // The creation revision is set explicitly so that its bytes can be found in the revision
    // table.
    const AssemblyPlan plan = plan_with("a529d1e2-d090-11d0-bbbc-080009dced21");
    auto header = encode_iam_database_header(plan);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->size(), 56u);
    const GuidBytes document = *parse_guid(plan.document_id);
    // The 56-byte header opens with the document GUID's 16 bytes.
    EXPECT_TRUE(std::equal(document.begin(), document.end(), header->begin()));
    auto revisions = encode_iam_revision_table(plan);
    ASSERT_TRUE(revisions);
    EXPECT_EQ(revisions->size(), 241u);
    const GuidBytes database = *parse_guid(plan.creation_revision_id);
    // The creation revision's 16 bytes end 23 bytes before the end of the table. They are followed
    // at once by the word 0x810, a ffff half and a zero byte.
    EXPECT_TRUE(std::equal(database.begin(), database.end(), revisions->end() - 39));
    EXPECT_EQ(hex(Bytes(revisions->end() - 23, revisions->end() - 16)), "10080000" "ffff" "00");
    auto control = encode_iam_tracking_control(plan);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->size(), 292u);
    // The word at offset 48 is 244, the number of bytes that follow that offset in the 292-byte
    // stream.
    EXPECT_EQ(load_u32le(control->data() + 48), 244u);
    // From 48+88 come the words 31, 1 and 49. The range 48+104 to 48+120 holds 16 bytes, the width
    // of a GUID.
    EXPECT_EQ(hex(Bytes(control->begin() + 48 + 88, control->begin() + 48 + 100)), "1f000000" "01000000" "31000000");
    EXPECT_EQ(hex(Bytes(control->begin() + 48 + 104, control->begin() + 48 + 120)), "e2d129a5d0119" "0d00008bcbb21eddc09");
    auto flags = encode_document_flags();
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->size(), 325u);
    // The part number P-1 set by plan_with becomes a 168-byte property set stream.
    auto properties = write_property_set_stream(property::kDesignTrackingFmtid, property::kPartNumberPid, "P-1",
                                                "Design Tracking Properties");
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->size(), 168u);
}

TEST(IamDocumentStreams, RegistryReadsBackAndRefusesUnregisteredEndpoints) {
    const AssemblyPlan plan = plan_with();
    auto allocation = allocate_fixed_assembly(plan);
    ASSERT_TRUE(allocation);
    const ProfileValue& tables = (*allocation)["tables"];
    auto registry = encode_iam_registry(tables, plan);
    ASSERT_TRUE(registry) << registry.error_text();
    std::uint64_t budget = UINT64_MAX;
    // The budget is unbounded, so only the registry's own content decides the parse.
    auto entries = rse::parse_segment_registry_entries(*registry, budget);
    ASSERT_TRUE(entries) << entries.error_text();
    // There are eight entries, in the order and with the names and kinds of kIamSegmentRoles, each
    // carrying its plan segment's identifier.
    ASSERT_EQ(entries->size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ((*entries)[i].name, kIamSegmentRoles[i].name);
        EXPECT_EQ((*entries)[i].type_name, kIamSegmentRoles[i].kind);
        EXPECT_EQ((*entries)[i].segment_id, *parse_guid(plan.segments[i].id));
    }
    // The count 13 sits just before the final 2*13*16 = 416 bytes. The word 0x810 stands in front
    // of it, the same word that follows the revision in the revision table.
    EXPECT_EQ(hex(Bytes(registry->end() - 2 * 13 * 16 - 12, registry->end() - 2 * 13 * 16 - 4)), "10080000" "0d000000");
    ProfileValue broken = tables;
    // A node context that no table registers is refused as an unregistered endpoint.
    broken["owners"][0]["nodes"][0]["context"] = "00000000-0000-0000-0000-000000000001";
    EXPECT_EQ(encode_iam_registry(broken, plan).error_text(), kUnregisteredIamEndpoint);
    ProfileValue policy = (*allocation)["ufrx_fields"];
    // document-id is not a known ufrx policy.
    policy[0]["policy"] = "document-id";
    EXPECT_EQ(encode_iam_ufrx(policy, plan).error_text(), kUnknownUfrxPolicy);
}

}  // namespace
}  // namespace plenwick::write
