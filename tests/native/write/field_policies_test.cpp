/*
 * Checks resolve_recipe_fields, which reads the fields array of a record's recipe and turns each
 * field into little-endian bytes according to its policy and kind. The bytes of each field are
 * appended in recipe order, and names, keys, bounds and endpoints come from the ProfileRegistry.
 * Most tests run against a small hand-built profile with two owners, eight records and three
 * endpoints, and compare either the hex payload or the first error text. The last test loads the
 * embedded part profile and resolves one of its registry references.
 */
#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "support/part_writer_fixtures.hpp"
#include "write/profile/field_policies.hpp"
#include "write/profile/part_profile.hpp"

namespace plenwick::write {
namespace {

using json = ProfileValue;

const std::string kC = "11111111-2222-3333-4444-555555555555";
const std::string kD = "66666666-2222-3333-4444-555555555555";

// Gives the document, feature and body the names that the text policy reads back, such as "Box"
// and "Body" in the cases below.
AuthoredBox names() {
    AuthoredBox box = new_authored_box({10, 10, 10}, {0, 0, 0});
    box.document_name = "Box";
    box.feature_name = "Base";
    box.body_name = "Body";
    return box;
}
const AuthoredBox kNamedBox = names();

// Builds one profile record. A keyed record carries its key after "/key:" or "/profile-key:" in
// the role, and generation_contract defaults to "app-fixed".
json rec(const std::string& owner, const std::string& role, const std::string& cls, bool keyed,
         const std::string& contract = "app-fixed") {
    return json{{"owner", owner}, {"role", role}, {"class", cls}, {"keyed", keyed}, {"generation_contract", contract}};
}

// Owner A: five records (the fifth keyed 5), a DC-style helper and carrier;
// owner B: one record; endpoints: two of A, one of B.
ProfileRegistry small_registry() {
    // Only A's records with key 1, 5, 6 and 7 and B's record with profile key 9 have keys, so
    // "loose" roles give the absent-key error when their own key is asked for.
    json records = json::array({
        rec("A", kC + "/key:1", kC, true), rec("A", "loose-2", kC, false), rec("A", "loose-3", kC, false),
        rec("A", "loose-4", kC, false), rec("A", kD + "/key:5", kD, true),
        rec("A", kC + "/key:6", kC, true, "dc-helper"), rec("A", kD + "/key:7", kD, true, "source-carrier"),
        rec("B", kC + "/profile-key:9", kC, true),
    });
    json endpoint_b{{"owner", "A"}, {"target_owner", "B"}, {"target_role", kC + "/profile-key:9"},
                    {"target_class", kC}, {"target_key_role", 9u}};
    json endpoint_a{{"owner", "A"}, {"target_owner", "A"}, {"target_role", kD + "/key:5"}, {"target_class", kD},
                    {"target_key_role", 5u}};
    json endpoint_other{{"owner", "B"}, {"target_owner", "A"}, {"target_role", kC + "/key:1"}, {"target_class", kC},
                        {"target_key_role", 1u}};
    json profile{{"owners", json::array({json{{"name", "A"}}, json{{"name", "B"}}})},
                 {"records", records},
                 {"endpoints", json::array({endpoint_a, endpoint_b, endpoint_other})}};
    auto registry = build_profile_registry(profile, kNamedBox, testkit::corner_points_model({0, 0, 0}, {1, 2, 3}));
    EXPECT_TRUE(registry) << registry.error_text();
    // The census count 77 is what the topology-label-count policy writes: 0x4d, shown as 4d000000.
    registry->label_census = {true, 77};
    return std::move(*registry);
}

// The default record is A's key-1 record. The field is placed alone in its recipe, so the result
// is that one field's bytes or its error.
std::string encode(const ProfileRegistry& r, json field, json record = rec("A", kC + "/key:1", kC, true)) {
    record["recipe"] = json{{"fields", json::array({std::move(field)})}};
    auto payload = resolve_recipe_fields(r, record);
    return payload ? bytes_to_hex(*payload) : payload.error_text();
}

json f(const std::string& policy, const std::string& kind = "u32") {
    return json{{"name", "x"}, {"kind", kind}, {"policy", policy}};
}

json with(json field, const std::string& key, json value) {
    field[key] = std::move(value);
    return field;
}

json local(const std::string& role, const std::string& cls, const std::string& ns) {
    return with(with(with(f("local_reference"), "target_role", role), "target_class", cls), "namespace", ns);
}

json registry_field(const std::string& owner, const std::string& role, const std::string& cls) {
    return with(with(with(f("registry_reference"), "target_owner", owner), "target_role", role), "target_class", cls);
}

TEST(FieldPolicies, EachPolicyGivesItsValue) {
    const ProfileRegistry r = small_registry();
    const json helper = rec("A", kC + "/key:6", kC, true, "dc-helper");
    struct Case {
        const char* name;
        json field;
        std::string bytes_or_error;
        json record = nullptr;
    };
    // Worked values: the fixed value 805306370 is 0x30000002, written little-endian as 02000030. A
    // qualified local reference sets the top bit, so key 5 becomes 0x80000005, written 05000080.
    // Text writes a u32 UTF-16 unit count and then the units with no terminator, so "Box" gives 3
    // followed by three units. Registry references write 1 or 2 for A's first or second endpoint
    // in endpoints order, and B's endpoint is not found from A's record. Policy names match
    // exactly, so a capital letter or trailing blank is unknown.
    const std::vector<Case> cases = {
        {"fixed marker", with(f("fixed"), "value", 805306370u), "02000030"},
        {"fixed without value", f("fixed"), "profile integer outside u32"},
        {"fixed text without value", f("fixed", "utf16"), "invalid text field"},
        {"policy in capitals", with(f("Fixed"), "value", 1u), "unknown field policy Fixed"},
        {"policy with a blank", with(f("fixed "), "value", 1u), "unknown field policy fixed "},
        {"view state", f("view_state"), "00300000"},
        {"next document", f("fresh-next-document"), "10000000"},
        {"next label", f("fresh-next-label"), "0c000000"},
        {"body document", with(f("body_document_id"), "body_role", "ignored"), "02000000"},
        {"feature counter", f("fresh-feature-counter"), "01000000"},
        {"group terminal", f("browser_group_terminal"), "00000000"},
        {"label count", f("topology-label-count"), "4d000000"},
        {"document name", with(f("text", "utf16"), "text_role", "document-name"), "0300000042006f007800"},
        {"body name by role", with(f("text", "utf16"), "text_role", "dd1adf96-4b8f-8262-0930-74b9bed6c949/profile-key:41"),
         "0400000042006f0064007900"},
        {"unknown name", with(f("text", "utf16"), "text_role", "title"), "unknown name role"},
        {"body bounds max x", with(f("body-bounds", "f64"), "coordinate", 3u), "000000000000f03f"},
        {"body bounds min z", with(f("body-bounds", "f64"), "coordinate", 2u), "0000000000000000"},
        {"body bounds 6", with(f("body-bounds", "f64"), "coordinate", 6u), "invalid body bounds coordinate"},
        {"body bounds -1", with(f("body-bounds", "f64"), "coordinate", -1), "profile integer outside u32"},
        {"own key", f("assigned_key", "u16"), "0100"},
        {"keyless own key", f("assigned_key", "u16"), "absent assigned key", rec("A", "loose-2", kC, false)},
        {"unregistered record", f("assigned_key", "u16"), "unresolved A/nowhere", rec("A", "nowhere", kC, false)},
        {"bare fifth", local(kD + "/key:5", kD, "local_bare"), "05000000"},
        {"qualified fifth", local(kD + "/key:5", kD, "local_qualified"), "05000080"},
        {"class differs before namespace", local(kD + "/key:5", kC, "neither"), "local target class differs"},
        {"bad namespace", local(kD + "/key:5", kD, "neither"), "unknown local reference namespace"},
        {"absent target", local("gone", kD, "local_bare"), "unresolved A/gone"},
        {"kernel reference to the carrier",
         with(local(kD + "/key:7", kD, "local_qualified"), "name", "kernel_reference"), "07000080", helper},
        {"kernel reference elsewhere",
         with(local(kD + "/key:5", kD, "local_qualified"), "name", "kernel_reference"),
         "DC helper kernel target is not a source carrier", helper},
        {"other names skip the check", local(kD + "/key:5", kD, "local_qualified"), "05000080", helper},
        {"registry, canonical spelling", registry_field("A", "A/" + kD + "/key:5", kD), "01000000"},
        {"registry, key spelling of a profile key", registry_field("B", "B/" + kC + "/key:9", kC), "02000000"},
        {"registry, profile-key spelling", registry_field("B", "B/" + kC + "/profile-key:9", kC), "02000000"},
        {"registry, class differs", registry_field("B", "B/" + kC + "/key:9", kD), "unresolved registry field B/" + kC + "/key:9"},
        {"registry, other owner's endpoint", registry_field("A", "A/" + kC + "/key:1", kC),
         "unresolved registry field A/" + kC + "/key:1"},
    };
    // A null record means the default one. With the dc-helper record, a field named
    // kernel_reference must target the source-carrier record (key 7), while fields with other
    // names skip that check.
    for (const Case& c : cases) {
        const std::string got = c.record.is_null() ? encode(r, c.field) : encode(r, c.field, c.record);
        EXPECT_EQ(got, c.bytes_or_error) << c.name;
    }
}

TEST(FieldPolicies, FieldsConcatenateAndMissingMembersAreNamed) {
    const ProfileRegistry r = small_registry();
    json record = rec("A", kC + "/key:1", kC, true);
    record["recipe"] = json{{"fields", json::array({with(f("fixed", "u8"), "value", 1u), f("assigned_key", "u16"),
                                                    with(f("fixed", "ascii"), "value", "ab")})}};
    // The three fields give 01, then the u16 own key 0100, then the ascii text as a u32 length
    // 02000000 followed by 6162, all concatenated in recipe order.
    EXPECT_EQ(bytes_to_hex(*resolve_recipe_fields(r, record)), "010100020000006162");
    record["recipe"]["fields"] = json::array();
    // An empty fields array is a valid empty payload, but a missing one is an error. A field
    // missing policy or kind is reported by the name of the missing member, and u64 is not an
    // accepted kind.
    EXPECT_TRUE(resolve_recipe_fields(r, record)->empty());
    record["recipe"].erase("fields");
    EXPECT_EQ(resolve_recipe_fields(r, record).error_text(), "missing profile array fields");
    EXPECT_EQ(encode(r, json{{"kind", "u32"}}), "missing profile text field policy");
    EXPECT_EQ(encode(r, json{{"policy", "view_state"}}), "missing profile text field kind");
    EXPECT_EQ(encode(r, f("view_state", "u64")), "unsupported typed field u64");
}

TEST(FieldPolicies, EmbeddedRegistryReferenceResolvesToItsEndpoint) {
    auto profile = load_part_profile();
    ASSERT_TRUE(profile);
    auto registry = build_profile_registry(*profile, kNamedBox, testkit::corner_points_model({0, 0, 0}, {1, 1, 1}));
    ASSERT_TRUE(registry) << registry.error_text();
    for (const json& record : registry->profile["records"]) {
        // Looks for the one record with this role in the embedded profile. Its last field's target
        // role carries an owner prefix and still resolves to 02000000. Returning from inside the
        // loop is what skips the FAIL below.
        if (record["role"] != "14533d82-11d1-0871-0008-5ba406e5dc09/key:9") continue;
        const json& last = record["recipe"]["fields"].back();
        ASSERT_EQ(last["policy"], "registry_reference");
        EXPECT_EQ(last["target_role"], "PmDCSegment/ce52df42-11d0-d2d0-0008-ccbc0663dc09/key:9");
        json only = record;
        only["recipe"]["fields"] = json::array({last});
        EXPECT_EQ(bytes_to_hex(*resolve_recipe_fields(*registry, only)), "02000000");
        return;
    }
    FAIL() << "the registry reference holder is missing";
}

}  // namespace
}  // namespace plenwick::write
