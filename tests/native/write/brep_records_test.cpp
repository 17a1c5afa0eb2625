/*
 * Checks the BRep shell and carrier payload builders against the box example's completed write
 * context. box_context prepares the part, builds its registry and completes it once; every test
 * reads that shared registry, and the failure test mutates copies of it. Shell payloads are
 * compared as whole hex strings. Carriers are checked as a 14-byte header, the labelled SAB bytes,
 * and an 18-byte footer whose self reference is the carrier's record number.
 */
#include <gtest/gtest.h>

#include "base/struct_writer.hpp"
#include "hex_text.hpp"
#include "support/part_writer_fixtures.hpp"
#include "write/part/analytic_part_writer.hpp"
#include "write/part/brep_records.hpp"

namespace plenwick::write {
namespace {

// Keeps the document, the prepared part and the registry derived from both together, so the shared
// context holds all three.
struct BoxContext {
    PartDocument document;
    PreparedPart part;
    ProfileRegistry registry;
};

// The box example's completed write context, built once.
const BoxContext& box_context() {
    // A function-local static is initialised once, on first call; the context is allocated with
    // new and never freed, so it lasts for the whole test run. EXPECT is used because gtest ASSERT
    // macros need a void function, and this lambda returns a pointer.
    static const BoxContext* context = [] {
        auto* c = new BoxContext{testkit::example_document("box.json"), {}, {}};
        auto prepared = prepare_analytic_part(c->document);
        EXPECT_TRUE(prepared) << prepared.error_text();
        c->part = std::move(*prepared);
        auto registry = build_part_registry(c->part);
        EXPECT_TRUE(registry) << registry.error_text();
        c->registry = std::move(*registry);
        // Completion runs after build_part_registry, on that registry together with the same part
        // and document.
        EXPECT_TRUE(complete_part_registry(c->registry, c->part, c->document));
        return c;
    }();
    return *context;
}

// Linear search that returns the first record matching both owner and role; it throws rather than
// returning null, so a missing record stops the test.
const ProfileValue& record_of(const ProfileRegistry& registry, std::string_view owner, std::string_view role) {
    for (const ProfileValue& r : registry.profile["records"])
        if (r["owner"] == owner && r["role"] == role) return r;
    throw std::runtime_error("no record");
}

TEST(BrepRecords, ShellRecordsOfTheProfile) {
    const ProfileRegistry& registry = box_context().registry;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"geometry_list", "00000000" "0100" "08000030" "01000000" "10000000" "03000080"},
        {"feature_map", "00000000" "0400" "06000030" "01000000" "08000000" "0e000000" "0d000000" "04000000"
                        "00000000" "00000000"},
        {"geometry", "00000000" "0800" "02000000" "00" "05000080" "00000000" "2c000000"},
        {"feature_token", "0d000000" "0d01" "06000030" "00000000"},
        {"history_helper", "00000000" "0300" "00000000" "05000080" "02000030" "02000000" "02000000" "04000000"
                           "02000000" "03000000" "06000030" "02000000" "04000000" "0e000000" "02000000" "07000000"
                           "03000000" "08000000" "09000000"},
        {"previous_child", "06000080" "02000000" "02000030" "00000000"},
        {"current_child", "06000080" "03000000" "02000030" "00000000"},
        {"terminal_child", "06000080" "ffffffff" "02000030" "00000000"},
        {"empty_list", "00000000" "0500" "08000030" "00000000"},
        {"binding", "00000000" "0600" "00000000" "0c000080" "00000000" "00000000" "00000000" "00000000"},
        {"unit", "00000000" "0700" "00000000" "00000000" "00000000"},
    };
    // Counting every record with the shell contract and comparing the count to the table size
    // ensures that each shell record in the profile has an expected payload.
    std::size_t shells = 0;
    for (const ProfileValue& r : registry.profile["records"]) shells += r.value("generation_contract", "") == kBrepShell;
    EXPECT_EQ(shells, cases.size());
    for (const auto& [role, expected] : cases) {
        SCOPED_TRACE(role);
        const ProfileValue& record = record_of(registry, "PmBRepSegment", role);
        EXPECT_EQ(record["generation_contract"], kBrepShell);
        auto payload = build_shell_payload(registry, record);
        ASSERT_TRUE(payload) << payload.error_text();
        EXPECT_EQ(hex(*payload), expected);
    }
}

TEST(BrepRecords, CarriersHoldTheLabelledSabBetweenHeaderAndFooter) {
    const ProfileRegistry& registry = box_context().registry;
    // The labelled SAB is a pair of source bytes and result bytes; the two carriers below embed
    // one each.
    const auto& [source_sab, result_sab] = *registry.labelled_sab;

    auto result = build_carrier_payload(registry, record_of(registry, "PmBRepSegment", "carrier"));
    ASSERT_TRUE(result) << result.error_text();
    // 32 bytes of framing: a 14-byte header before the SAB and an 18-byte footer after it.
    ASSERT_EQ(result->size(), result_sab.size() + 32);
    EXPECT_EQ(hex(Bytes(result->begin(), result->begin() + 14)), "00000000" "0200" "1d030000" "2c000000");
    EXPECT_TRUE(std::equal(result_sab.begin(), result_sab.end(), result->begin() + 14));
    // Footer fields are u32, u8, u32, u8, u32 and u32, 18 bytes in all, ending with the 0xFFFFFFFF
    // terminal reference.
    EXPECT_EQ(hex(Bytes(result->end() - 18, result->end())), "05000080" "01" "03000000" "00" "06000080" "ffffffff");

    const ProfileValue& source_record =
        record_of(registry, "PmDCSegment", "f645595c-11d5-1333-1000-60a6bba647b5/key:27");
    EXPECT_EQ(source_record["generation_contract"], kSourceCarrier);
    auto source = build_carrier_payload(registry, source_record);
    ASSERT_TRUE(source) << source.error_text();
    ASSERT_EQ(source->size(), source_sab.size() + 32);
    EXPECT_EQ(hex(Bytes(source->begin(), source->begin() + 14)), "00000000" "1b00" "57030000" "2c000000");
    EXPECT_TRUE(std::equal(source_sab.begin(), source_sab.end(), source->begin() + 14));
    // The self reference is the carrier's own record number, qualified: the
    // carrier (key 27) is record 24 of its segment, not record 27.
    const RegistryObject& object = registry.objects.at({"PmDCSegment", source_record["role"].get<std::string>()});
    EXPECT_EQ(object.ordinal + 1, 24u);
    StructWriter footer;
    // The reference sets the high bit on the one-based record number: 0x80000000 | 24 =
    // 0x80000018, written little-endian as 18000080.
    footer.u32(0x80000000u | static_cast<std::uint32_t>(object.ordinal + 1)).u8(1).u32(2).u8(0).u32(0).u32(0xFFFFFFFFu);
    EXPECT_EQ(hex(Bytes(source->end() - 18, source->end())), hex(footer.bytes()));
    EXPECT_EQ(hex(Bytes(source->end() - 18, source->end())), "18000080" "01" "02000000" "00" "00000000" "ffffffff");
}

TEST(BrepRecords, Failures) {
    const ProfileRegistry& base = box_context().registry;
    // A copy, so each case can edit its own record.
    const ProfileValue carrier = record_of(base, "PmBRepSegment", "carrier");
    struct Case {
        std::string error;
        std::function<void(ProfileRegistry&, ProfileValue&)> mutate;
        // Selects build_shell_payload instead of the default carrier builder.
        bool shell = false;
    };
    const std::vector<Case> cases = {
        {"carrier key required",
         [](ProfileRegistry& r, ProfileValue&) { r.objects.at({"PmBRepSegment", "carrier"}).key.reset(); }},
        {"unresolved PmBRepSegment/history_helper",
         [](ProfileRegistry& r, ProfileValue&) { r.objects.erase({"PmBRepSegment", "history_helper"}); }},
        {"labelled SAB absent from the write context", [](ProfileRegistry& r, ProfileValue&) { r.labelled_sab.reset(); }},
        {"missing profile text field generation_contract",
         [](ProfileRegistry&, ProfileValue& rec) { rec.erase("generation_contract"); }},
        {"missing profile text field owner", [](ProfileRegistry&, ProfileValue& rec) { rec["owner"] = 1; }},
        {"unresolved PmBRepSegment/elsewhere", [](ProfileRegistry&, ProfileValue& rec) { rec["role"] = "elsewhere"; }},
        {"unknown BRep shell role",
         [](ProfileRegistry& r, ProfileValue& rec) {
             // Registering the role lets it resolve, so the failure comes from the missing shell
             // layout rather than from the lookup.
             r.objects.insert({{"PmBRepSegment", "mystery"}, RegistryObject{"c", 20, std::nullopt}});
             rec["role"] = "mystery";
             rec["generation_contract"] = kBrepShell;
         },
         true},
        {"unresolved PmBRepSegment/unit",
         [](ProfileRegistry& r, ProfileValue& rec) {
             // The binding shell payload refers to the unit object, so removing unit makes binding
             // fail with unit's name.
             r.objects.erase({"PmBRepSegment", "unit"});
             rec["role"] = "binding";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Fresh copies for each case, so no mutation leaks into later cases.
        ProfileRegistry registry = base;
        ProfileValue record = carrier;
        c.mutate(registry, record);
        auto payload = c.shell ? build_shell_payload(registry, record) : build_carrier_payload(registry, record);
        ASSERT_FALSE(payload);
        EXPECT_EQ(payload.error_text(), c.error);
    }
}

}  // namespace
}  // namespace plenwick::write
