/*
 * Tests how an assembly plan is allocated into a profile of segment records, key tables and ufrx
 * fields. A plan whose occurrences name authored parts gets segment roles. allocate_from_profile
 * or allocate_fixed_assembly then copies the per-occurrence records, assigns keys and fills
 * reference and camera values. Helpers find records by segment and role and fields by name. The
 * checks tie key tables to records, fix field counts for 1, 2, 7 and 32 occurrences, and pin the
 * refusal texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "base/guid.hpp"
#include "part_ids.hpp"
#include "write/assembly/assembly_allocation.hpp"
#include "write/assembly/assembly_profile.hpp"

namespace plenwick::write {
namespace {

// document_id copies id before database_revision_id moves from it; in the other order document_id
// would get a moved-from string. bounds_cm defaults to the unit cube from 0 to 1.
AuthoredPart part(std::string path, std::string id, std::array<double, 6> bounds = {0, 0, 0, 1, 1, 1}) {
    AuthoredPart p;
    p.relative_path = std::move(path);
    p.document_id = id;
    p.database_revision_id = std::move(id);
    p.bytes = 1;
    p.sha256 = std::string(64, 'a');
    p.display_name = "Part";
    p.bounds_cm = bounds;
    return p;
}

// A plan as assign_segment_roles makes it: occurrences name parts by index.
AssemblyPlan plan_of(const std::vector<AuthoredPart>& parts, const std::vector<std::size_t>& uses) {
    // A lone occurrence is named Part:1, and several are named Part:1, Part:2 and so on. Each uses
    // the part at its index, so one part may appear many times.
    auto outline = new_assembly_plan("Assembly");
    EXPECT_TRUE(outline);
    for (std::size_t j = 0; j < uses.size(); ++j) {
        const std::string name = uses.size() == 1 ? "Part:1" : "Part:" + std::to_string(j + 1);
        EXPECT_TRUE(add_plan_occurrence(*outline, parts[uses[j]], name));
    }
    // The counter sits behind a shared_ptr because the lambda's call operator is const and every
    // copy of the generator must share one count. Each call gives a GUID whose last byte is 1, 2,
    // 3 and on, with byte 7 fixed.
    auto n = std::make_shared<std::uint8_t>(0);
    auto plan = assign_segment_roles(*outline, [n]() -> Result<GuidBytes> {
        GuidBytes g{};
        g[15] = ++*n;
        g[7] = 0x40;
        return g;
    });
    EXPECT_TRUE(plan);
    return *plan;
}

ProfileValue profile() {
    auto p = load_assembly_profile();
    EXPECT_TRUE(p) << p.error_text();
    return *p;
}

const ProfileValue& records(const ProfileValue& a, std::string_view segment) {
    return a["graph"]["owners"][std::string(segment)];
}

// Returns the first record with that role, or nullptr when none has it.
const ProfileValue* by_role(const ProfileValue& list, std::string_view role) {
    for (const ProfileValue& r : list)
        if (r["role"] == role) return &r;
    return nullptr;
}

// Collects, in field order, the target roles of local-reference fields named prefix_..., leaving
// out the framing fields, so the result lists the members a record points at.
std::vector<std::string> member_targets(const ProfileValue& record, std::string_view prefix) {
    std::vector<std::string> out;
    for (const ProfileValue& f : record["recipe"]["fields"]) {
        const std::string name = f["name"];
        if (f["policy"] == "local-reference" && name.starts_with(std::string(prefix) + "_") &&
            name.find("framing") == std::string::npos)
            out.push_back(f["target_role"]);
    }
    return out;
}

// Returns the first field with that name in the record's recipe, or nullptr.
const ProfileValue* field(const ProfileValue& record, std::string_view name) {
    for (const ProfileValue& f : record["recipe"]["fields"])
        if (f["name"] == name) return &f;
    return nullptr;
}

// Returns the key table for a segment, and throws when the profile has none so the test fails.
const ProfileValue& table(const ProfileValue& a, std::string_view segment) {
    for (const ProfileValue& t : a["tables"]["owners"])
        if (t["name"] == segment) return t;
    throw std::runtime_error("no table");
}

TEST(AssemblyAllocation, OneOccurrenceOfTheUnitCubeGivesTheProfileBack) {
    const ProfileValue source = profile();
    auto allocated = allocate_from_profile(source, plan_of({part("Part.ipt", kIdA)}, {0}));
    ASSERT_TRUE(allocated) << allocated.error_text();
    // The renames that rewriting the runs and the definition record makes.
    ProfileValue graph = (*allocated)["graph"];
    for (ProfileValue& r : graph["owners"]["AmRxSegment"]) {
        if (r["role"] == "def/0") r["role"] = "base/8";
        for (ProfileValue& f : r["recipe"]["fields"]) {
            if (f["name"] == "part_members_0") f["name"] = "part_member_id_0";
            if (f["name"] == "rx_definitions_0") f["name"] = "rx_definition_0_id_candidate";
            if (f.contains("target_role") && f["target_role"] == "def/0") f["target_role"] = "base/8";
        }
    }
    // Browser list fields that are local references carry a _reference suffix in the profile but
    // not after allocation.
    for (ProfileValue& r : graph["owners"]["AmBrowserSegment"])
        for (ProfileValue& f : r["recipe"]["fields"]) {
            const std::string name = f["name"];
            if (name.starts_with("list_") && f["policy"] == "local-reference") f["name"] = name + "_reference";
        }
    EXPECT_EQ(graph, source["graph"]);
    EXPECT_EQ((*allocated)["tables"], source["tables"]);
    const ProfileValue& fields = (*allocated)["ufrx_fields"];
    // 601 = 343 + 38 + 220 for one reference and one occurrence, the same count formula as in
    // RelationsHoldForEveryOccurrenceCount; the names must also keep the profile's order.
    ASSERT_EQ(fields.size(), 601u);
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i]["name"], source["ufrx_fields"][i]["name"]);
}

TEST(AssemblyAllocation, TwoOccurrencesOfOnePart) {
    auto allocated = allocate_fixed_assembly(plan_of({part("Bracket.IPT", kIdA)}, {0, 0}));
    ASSERT_TRUE(allocated) << allocated.error_text();
    const ProfileValue& dc = records(*allocated, "AmDcSegment");
    EXPECT_EQ(dc.size(), 43u);
    const std::vector<std::pair<std::string, int>> keys = {
        {"occ/1/8", 42}, {"occ/1/21", 40}, {"occ/1/25", 43}, {"occ/1/36", 41}, {"occ/1/26", 46},
        {"occ/1/27", 47}, {"occ/0/26", 44}, {"occ/0/27", 45}, {"occ/0/21", 34}, {"occ/0/8", 36}};
    for (const auto& [role, key] : keys) {
        const ProfileValue* r = by_role(dc, role);
        ASSERT_NE(r, nullptr) << role;
        EXPECT_EQ((*r)["assigned_key"], key) << role;
    }
    EXPECT_EQ((*field(*by_role(dc, "base/12"), "context_members_framing_0"))["value"], 4);
    const ProfileValue& rx = records(*allocated, "AmRxSegment");
    // Only the first occurrence's record 2 carries an rx_prefix field.
    EXPECT_NE(field(*by_role(rx, "occ/0/2"), "rx_prefix"), nullptr);
    EXPECT_EQ(field(*by_role(rx, "occ/1/2"), "rx_prefix"), nullptr);
    // The definition's member list points at record 9 of each occurrence, in occurrence order.
    EXPECT_EQ(member_targets(*by_role(rx, "def/0"), "part_members"), (std::vector<std::string>{"occ/0/9", "occ/1/9"}));
    const ProfileValue& ufrx = (*allocated)["ufrx_fields"];
    // 821 = 343 + 38 + 220 × 2: one reference, two occurrences.
    ASSERT_EQ(ufrx.size(), 821u);
    auto value = [&](std::string_view name) -> ProfileValue {
        for (const ProfileValue& f : ufrx)
            if (f["name"] == name) return f.contains("value") ? f["value"] : ProfileValue("(no value)");
        return "(absent)";
    };
    EXPECT_EQ(value("reference_0_occurrence_count"), 2);
    EXPECT_EQ(value("occurrence_1_section_0_0"), 16);
    // The second use of the same part gets title marker 2, while two separate parts each get 1
    // below. Tag 30 holds the display name and appears for occurrence 0 but not occurrence 1.
    EXPECT_EQ(value("occurrence_1_title_marker"), 2);
    EXPECT_EQ(value("occurrence_1_section_0_tag_30_property_value"), "(absent)");
    EXPECT_EQ(value("occurrence_0_section_0_tag_30_property_value"), "Part");
    // Tag 5 is the file name's stem: Bracket.IPT gives Bracket, and a bare .ipt gives an empty
    // stem in the next test.
    EXPECT_EQ(value("occurrence_0_section_0_tag_5_property_value"), "Bracket");
    EXPECT_EQ(value("occurrence_0_section_0_tag_2_property_value"),
              value("occurrence_1_section_0_tag_2_property_value"));
    // Tag 2 is a name-based UUID from the part's document id and a fixed name, so both occurrences
    // of one part share it.
    EXPECT_EQ(value("occurrence_0_section_0_tag_2_property_value"),
              *uuid_v5_text(kIdA, "assembly-reference-key-v1"));
    EXPECT_EQ(value("occurrence_count"), 2);
    EXPECT_EQ(value("reference_count"), 1);
}

TEST(AssemblyAllocation, TwoPartsOneOccurrenceEach) {
    auto allocated = allocate_fixed_assembly(
        plan_of({part("a.ipt", kIdA, {0, 0, 0, 1, 2, 3}), part(".ipt", kIdB, {-1, -1, -1, 0.5, 0.5, 0.5})}, {0, 1}));
    ASSERT_TRUE(allocated) << allocated.error_text();
    const ProfileValue& rx = records(*allocated, "AmRxSegment");
    EXPECT_NE(by_role(rx, "def/0"), nullptr);
    EXPECT_NE(by_role(rx, "def/1"), nullptr);
    // Two parts keep separate definition records def/0 and def/1, and there is no base/8 record.
    EXPECT_EQ(by_role(rx, "base/8"), nullptr);
    EXPECT_EQ(member_targets(*by_role(rx, "base/6"), "rx_definitions"), (std::vector<std::string>{"def/0", "def/1"}));
    const ProfileValue& ufrx = (*allocated)["ufrx_fields"];
    // 859 = 343 + 38 × 2 + 220 × 2: each reference adds 38 fields and each occurrence adds 220.
    EXPECT_EQ(ufrx.size(), 859u);
    std::vector<ProfileValue> stems, markers;
    for (const ProfileValue& f : ufrx) {
        const std::string name = f["name"];
        if (name.ends_with("_section_0_tag_5_property_value")) stems.push_back(f["value"]);
        if (name.ends_with("_title_marker")) markers.push_back(f["value"]);
    }
    EXPECT_EQ(stems, (std::vector<ProfileValue>{"a", ""}));
    EXPECT_EQ(markers, (std::vector<ProfileValue>{1, 1}));
    // The union of the bounds drives the camera: centre and scale.
    const ProfileValue& camera = *by_role(records(*allocated, "DesignViewSegment"), "base/2");
    // The union of the bounds runs from (−1, −1, −1) to (1, 2, 3), with extents 2, 3 and 4 and
    // centre (0, 0.5, 1). s is the root mean square of the extents, √(29/3) ≈ 3.11.
    const double s = std::sqrt((2.0 * 2.0 + 3.0 * 3.0 + 4.0 * 4.0) / 3);
    EXPECT_DOUBLE_EQ((*field(camera, "camera_number_0"))["value"].get<double>(), 0.0);
    EXPECT_DOUBLE_EQ((*field(camera, "camera_number_2"))["value"].get<double>(), 1.0);
    // The expected values are the centre's x (0), its z (1), z + 2s, and s itself.
    EXPECT_DOUBLE_EQ((*field(camera, "camera_number_5"))["value"].get<double>(), 1.0 + 2.0 * s);
    EXPECT_DOUBLE_EQ((*field(camera, "camera_number_7"))["value"].get<double>(), s);
}

TEST(AssemblyAllocation, RelationsHoldForEveryOccurrenceCount) {
    for (std::size_t n : {1u, 2u, 7u, 32u}) {
        std::vector<std::size_t> uses(n, 0);
        auto allocated = allocate_fixed_assembly(plan_of({part("a.ipt", kIdA)}, uses));
        ASSERT_TRUE(allocated) << allocated.error_text();
        for (const ProfileValue& t : (*allocated)["tables"]["owners"]) {
            const std::string segment = t["name"];
            const ProfileValue& list = records(*allocated, segment);
            std::set<std::uint64_t> keys;
            std::size_t keyed = 0;
            for (const ProfileValue& r : list)
                if (!r["assigned_key"].is_null()) {
                    keys.insert(r["assigned_key"].get<std::uint64_t>());
                    ++keyed;
                }
            // Assigned keys are unique within each segment, and the table's allocator equals the
            // largest of them.
            EXPECT_EQ(keys.size(), keyed) << segment << " n=" << n;
            EXPECT_EQ(t["meta6"]["allocator"], *keys.rbegin()) << segment << " n=" << n;
            // registry_state[3] counts the segment's records, and registry_state[5] is one more
            // than its node count.
            EXPECT_EQ(t["registry_state"][3], list.size()) << segment << " n=" << n;
            EXPECT_EQ(t["registry_state"][5], t["nodes"].size() + 1) << segment << " n=" << n;
            EXPECT_EQ(t["nodes"].size(), (*allocated)["graph"]["registry_nodes"][segment].size());
            // Each registry node names a record by owner and ordinal and must repeat that record's
            // class and key.
            for (const ProfileValue& node : t["nodes"]) {
                const ProfileValue& target = records(*allocated, node["target_owner"].get<std::string>())
                    [node["target_ordinal"].get<std::size_t>()];
                EXPECT_EQ(target["class"], node["class"]);
                EXPECT_EQ(target["assigned_key"], node["key"]);
            }
            // Every local reference must resolve to a record in the same segment with the expected
            // class.
            for (const ProfileValue& r : list)
                for (const ProfileValue& f : r["recipe"].value("fields", ProfileValue::array()))
                    if (f["policy"] == "local-reference") {
                        const ProfileValue* target = by_role(list, f["target_role"].get<std::string>());
                        ASSERT_NE(target, nullptr) << segment << " " << f["target_role"];
                        EXPECT_EQ((*target)["class"], f["target_class"]);
                    }
        }
        // 343 fixed fields, 38 for the single reference and 220 per occurrence: 601 for n = 1 and
        // 7421 for n = 32.
        EXPECT_EQ((*allocated)["ufrx_fields"].size(), 343 + 38 + 220 * n);
    }
}

TEST(AssemblyAllocation, ThirtyTwoOccurrencesFillTheirKeyPages) {
    std::vector<std::size_t> uses(32, 0);
    auto allocated = allocate_fixed_assembly(plan_of({part("a.ipt", kIdA)}, uses));
    ASSERT_TRUE(allocated) << allocated.error_text();
    // Each row gives the allocator and the last id of the first key block. For AmDcSegment and
    // AmRxSegment the last id runs four past the allocator (231 − 227, 103 − 99).
    const std::vector<std::tuple<std::string, int, int>> rows = {
        {"AmDcSegment", 227, 231}, {"AmGraphicsSegment", 255, 255}, {"AmBrowserSegment", 143, 143},
        {"AmRxSegment", 99, 103}};
    for (const auto& [segment, allocator, last] : rows) {
        const ProfileValue& meta6 = table(*allocated, segment)["meta6"];
        EXPECT_EQ(meta6["allocator"], allocator) << segment;
        EXPECT_EQ(meta6["blocks"][0]["selected_ids"].back(), last) << segment;
    }
    const ProfileValue& shown = *by_role(records(*allocated, "AmGraphicsSegment"), "base/0");
    // 72 members with framing 90 is the same step as the first grown_capacity case in
    // SmallOperations.
    EXPECT_EQ((*field(shown, "members_count"))["value"], 72);
    EXPECT_EQ((*field(shown, "members_framing_0"))["value"], 90);
    const ProfileValue& view = records(*allocated, "DesignViewSegment")[3];
    EXPECT_EQ((*field(view, "view_state_slot_count_candidate"))["value"], 39);
    EXPECT_EQ((*field(view, "view_state_packed_slot_unknown_0"))["value"], 32803);
    // The fields end at unknown_38, so the 39 slots counted are unknown_0 to unknown_38.
    EXPECT_EQ(view["recipe"]["fields"].back()["name"], "view_state_packed_slot_unknown_38");
}

TEST(AssemblyAllocation, SmallOperations) {
    EXPECT_EQ(grown_capacity(12, 13, 1, 72), 90u);
    EXPECT_EQ(grown_capacity(11, 12, 1, 9), 11u);
    EXPECT_EQ(grown_capacity(2, 4, 2, 4), 4u);
    // Every occ/0/ in the text, the context one included, becomes occ/3/.
    EXPECT_EQ(occurrence_text("AmRxSegment/occ/0/5/interface:x/context:occ/0/", 3),
              "AmRxSegment/occ/3/5/interface:x/context:occ/3/");
    std::vector<std::string> dc;
    // With these arguments, nodes 0 to 2 appear once and nodes 3 and 4 appear once per occurrence
    // (0 and 1), each written as index/occurrence.
    for (const NodeCopy& c : plan_owner_nodes("AmDcSegment", 2, 5))
        dc.push_back(std::to_string(c.index) + (c.occurrence ? "/" + std::to_string(*c.occurrence) : ""));
    EXPECT_EQ(dc, (std::vector<std::string>{"0", "1", "2", "3/0", "3/1", "4/0", "4/1"}));
    // A known version 5 value checks the name-based UUID derivation on its own.
    EXPECT_EQ(*uuid_v5_text("6ba7b810-9dad-11d1-80b4-00c04fd430c8", "python.org"),
              "886313e1-3b8a-5372-9b90-0c9aee199e5d");
}

TEST(AssemblyAllocation, RefusalTexts) {
    AssemblyPlan unused = plan_of({part("a.ipt", kIdA), part("b.ipt", kIdB)}, {0, 1});
    // Once the second occurrence's reference_id is set to 1, allocation fails with
    // kReferenceFieldCensus.
    unused.occurrences[1].reference_id = 1;
    EXPECT_EQ(allocate_fixed_assembly(unused).error_text(), kReferenceFieldCensus);
    ProfileValue wrong = profile();
    // A schema of 2 is refused with kUnsupportedIamDefaults.
    wrong["schema"] = 2;
    EXPECT_EQ(allocate_from_profile(wrong, plan_of({part("a.ipt", kIdA)}, {0})).error_text(), kUnsupportedIamDefaults);
    ProfileValue no_run = profile();
    // Emptying the fields of AmRxSegment's base/0 record makes the profile refused with
    // kBrokenAssemblyProfile.
    for (ProfileValue& r : no_run["graph"]["owners"]["AmRxSegment"])
        if (r["role"] == "base/0") r["recipe"]["fields"] = ProfileValue::array();
    EXPECT_EQ(allocate_from_profile(no_run, plan_of({part("a.ipt", kIdA)}, {0})).error_text(), kBrokenAssemblyProfile);
}

}  // namespace
}  // namespace plenwick::write
