/*
 * Tests the profile registry: how a record's role yields its profile key, how records are numbered
 * per owner and checked for duplicates, how endpoints are matched against their target's class and
 * key, and how segment and document GUIDs are drawn. Small hand-built profiles exercise the rules,
 * and the embedded part profile is used for the GUID draws.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/hex.hpp"
#include "support/part_writer_fixtures.hpp"
#include "write/profile/part_profile.hpp"
#include "write/profile/registry.hpp"

namespace plenwick::write {
namespace {

using json = ProfileValue;

// A shared authored box and corner-point model; the registry build needs both, but these tests
// check only records, keys and GUIDs.
const AuthoredBox kRegistryBox = new_authored_box({10, 10, 10}, {0, 0, 0});

sab::SabModel box_model() { return testkit::corner_points_model({0, 0, 0}, {1, 1, 1}); }

// keyed defaults to true. Passing nullptr leaves "keyed" out of the record, and any other value,
// even a non-boolean, is stored as given.
json record(const std::string& owner, const std::string& role, const std::string& cls, json keyed = true) {
    json r{{"owner", owner}, {"role", role}, {"class", cls}};
    if (!keyed.is_null()) r["keyed"] = keyed;
    return r;
}

// Two owners, A and B, in that order; endpoints default to none.
json small_profile(json records, json endpoints = json::array()) {
    return json{{"owners", json::array({json{{"name", "A"}}, json{{"name", "B"}}})},
                {"records", std::move(records)},
                {"endpoints", std::move(endpoints)}};
}

// The two classes differ only in their first group, so a role naming one class on a record of the
// other is caught.
const std::string kClass = "11111111-2222-3333-4444-555555555555";
const std::string kOther = "66666666-2222-3333-4444-555555555555";

// The key is the number after the last "/key:" or "/profile-key:", and everything before it must
// equal the record's class, as the third case shows with class "…/key:1". A leading + and leading
// zeros are accepted. 0 and 65535 are reserved and 65536 does not fit. Empty digits, a lone sign,
// a minus or a trailing space are refused. On PmBRepSegment and PmAppSegment, certain roles carry
// fixed keys whatever the class.
TEST(ProfileKey, ResolvesRoleNumbersAndRefusesBadOnes) {
    struct Case {
        std::string owner;
        std::string role;
        std::string cls;
        std::string key_or_error;
    };
    const std::vector<Case> cases = {
        {"A", kClass + "/profile-key:+7", kClass, "7"},
        {"A", kClass + "/key:007", kClass, "7"},
        {"A", kClass + "/key:1/profile-key:9", kClass + "/key:1", "9"},
        {"A", kClass + "/profile-key:0", kClass, "reserved profile key"},
        {"A", kClass + "/profile-key:65535", kClass, "reserved profile key"},
        {"A", kClass + "/profile-key:65536", kClass, "number too large to fit in target type"},
        {"A", kClass + "/profile-key:", kClass, "cannot parse integer from empty string"},
        {"A", kClass + "/profile-key:+", kClass, "cannot parse integer from empty string"},
        {"A", kClass + "/key:-3", kClass, "invalid digit found in string"},
        {"A", kClass + "/key:3 ", kClass, "invalid digit found in string"},
        {"A", kOther + "/key:3", kClass, "profile key class differs"},
        {"A", "plain", kClass, "keyed role has no profile key"},
        {"PmBRepSegment", "unit", "x", "7"},
        {"PmBRepSegment", "geometry", "x", "8"},
        {"PmAppSegment", "e5dde747-4196-ff57-b19c-fa870db26624/document-id:0", "x", "1336"},
        {"PmAppSegment", "e5dde747-4196-ff57-b19c-fa870db26624/document-id:2", "x", "1237"},
        {"PmAppSegment", "geometry", "x", "keyed role has no profile key"},
    };
    // Errors are compared verbatim, so the number parser's own messages must pass through
    // unchanged.
    for (const Case& c : cases) {
        auto key = resolve_profile_key(record(c.owner, c.role, c.cls));
        EXPECT_EQ(key ? std::to_string(*key) : key.error_text(), c.key_or_error) << c.role;
    }
    EXPECT_EQ(resolve_profile_key(json{{"owner", "A"}}).error_text(), "missing profile text field role");
}

// Keys need to be unique only within an owner, so A and B may both use 5. keyed false and a
// missing "keyed" both leave the record without a key, and a non-boolean "keyed" does not stop the
// build.
TEST(ProfileRegistry, NumbersKeysAndChecksRecords) {
    json records = json::array({
        record("A", kClass + "/key:5", kClass),
        record("B", kClass + "/key:5", kClass),               // the same key in another owner
        record("A", kClass + "/key:6", kClass, false),        // keyless despite its role
        record("A", kClass + "/key:9", kClass, nullptr),      // "keyed" absent
        record("A", kClass + "/key:2", kClass, "yes"),        // not a boolean
        record("A", kOther + "/key:3", kOther),
    });
    auto registry = build_profile_registry(small_profile(records), kRegistryBox, box_model());
    ASSERT_TRUE(registry) << registry.error_text();
    // Ordinals count from zero within the owner. A's records key:5, key:6 and key:9 take 0, 1 and
    // 2, and the B record between them is not counted.
    auto third = lookup_registry_object(*registry, "A", kClass + "/key:9");
    ASSERT_TRUE(third);
    EXPECT_EQ((*third)->ordinal, 2u);
    EXPECT_FALSE((*third)->key);
    // The bare local reference is the ordinal plus one, here 3. The qualified one also sets the
    // top bit, giving 0x80000000 | 3. Any other namespace name is refused, and an unknown role is
    // reported as owner/role.
    EXPECT_EQ(*resolve_local_reference(*registry, "A", kClass + "/key:9", "local_bare"), 3u);
    EXPECT_EQ(*resolve_local_reference(*registry, "A", kClass + "/key:9", "local_qualified"), 0x80000003u);
    EXPECT_EQ(resolve_local_reference(*registry, "A", kClass + "/key:9", "local").error_text(),
              "unknown local reference namespace");
    EXPECT_EQ(resolve_local_reference(*registry, "A", "nothing", "local").error_text(), "unresolved A/nothing");
    // 5 is the largest key among A's records. An owner that has no keyed record, or does not
    // exist, is an error.
    EXPECT_EQ(*owner_max_key(*registry, "A"), 5u);
    EXPECT_EQ(owner_max_key(*registry, "C").error_text(), "owner has no keyed record");
    // target_key looks up target_owner and target_role and returns that record's key; a keyless
    // target is an error.
    EXPECT_EQ(*target_key(*registry, json{{"target_owner", "A"}, {"target_role", kOther + "/key:3"}}), 3u);
    EXPECT_EQ(target_key(*registry, json{{"target_owner", "A"}, {"target_role", kClass + "/key:6"}}).error_text(),
              "registry points at keyless object");
    EXPECT_EQ(target_key(*registry, json{{"target_owner", "A"}}).error_text(), "missing profile text field target_role");

    struct Case {
        const char* name;
        json records;
        const char* error;
    };
    // Duplicate keys are caught within one owner even across classes, and duplicate roles even
    // when both records are keyless. Key parse errors and missing owner or class fields end the
    // build with their own texts.
    const Case failures[] = {
        {"duplicate key", json::array({record("A", kClass + "/key:5", kClass), record("A", kOther + "/key:5", kOther)}),
         "duplicate profile key"},
        {"duplicate role",
         json::array({record("A", kClass + "/key:5", kClass, false), record("A", kClass + "/key:5", kClass, false)}),
         "duplicate record role"},
        {"key failure", json::array({record("A", kClass + "/key:0", kClass)}), "reserved profile key"},
        {"missing class", json::array({json{{"owner", "A"}, {"role", "r"}}}), "missing profile text field class"},
        {"missing owner", json::array({json{{"role", "r"}}}), "missing profile text field owner"},
    };
    for (const Case& c : failures) {
        auto failed = build_profile_registry(small_profile(c.records), kRegistryBox, box_model());
        ASSERT_FALSE(failed) << c.name;
        EXPECT_EQ(failed.error_text(), c.error) << c.name;
    }
}

// target_key_role is compared with the target's key on its low 16 bits only: 65538 is 0x10002, so
// it matches key 2. The value must still read as a u32, so -1 and 2.0 fail there first. A
// different key, a class mismatch and a keyless target (even with 0) share one error, and a role
// that names no record is unresolved.
TEST(ProfileRegistry, ChecksEndpointsAgainstTheirTargets) {
    const json records = json::array({record("B", kClass + "/key:2", kClass), record("B", "loose", kClass, false)});
    auto endpoint = [](json key_role, std::string role = kClass + "/key:2", std::string cls = kClass) {
        return json{{"owner", "A"}, {"target_owner", "B"}, {"target_role", role}, {"target_class", cls},
                    {"target_key_role", key_role}};
    };
    struct Case {
        const char* name;
        json endpoint;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {"matching", endpoint(2u), nullptr},
        {"key 2 in the low bits", endpoint(65538u), nullptr},
        {"other key", endpoint(3u), "registry target class/key differs"},
        {"negative key", endpoint(-1), "profile integer outside u32"},
        {"float key", endpoint(2.0), "profile integer outside u32"},
        {"other class", endpoint(2u, kClass + "/key:2", kOther), "registry target class/key differs"},
        {"keyless target", endpoint(0u, "loose"), "registry target class/key differs"},
        {"absent target", endpoint(2u, "gone"), "unresolved B/gone"},
    };
    for (const Case& c : cases) {
        auto registry = build_profile_registry(small_profile(records, json::array({c.endpoint})), kRegistryBox, box_model());
        if (!c.error) {
            EXPECT_TRUE(registry) << c.name << ": " << registry.error_text();
        } else {
            ASSERT_FALSE(registry) << c.name;
            EXPECT_EQ(registry.error_text(), c.error) << c.name;
        }
    }
}

// Two builds from the embedded profile must share no GUID: 2 document IDs plus 8 segment GUIDs
// each make the 18 distinct values. Each segment GUID is version 4, so character 14 of its text is
// '4' and character 19 is one of 8, 9, a or b. The document ID doubles as the database revision
// ID.
TEST(ProfileRegistry, DrawsFreshVersion4GuidsAndRefusesCollisions) {
    auto profile = load_part_profile();
    ASSERT_TRUE(profile);
    auto a = build_profile_registry(*profile, kRegistryBox, box_model());
    auto b = build_profile_registry(*profile, kRegistryBox, box_model());
    ASSERT_TRUE(a && b) << a.error_text();
    EXPECT_EQ(a->segment_guids.size(), 8u);
    EXPECT_EQ(a->objects.size(), 789u);
    EXPECT_EQ(*owner_max_key(*a, "PmBRepSegment"), 8u);
    EXPECT_NE(a->document_id, b->document_id);
    EXPECT_EQ(a->document_id, a->database_revision_id);
    std::set<GuidBytes> all{a->document_id, b->document_id};
    for (const auto* r : {&*a, &*b}) {
        for (const auto& [owner, guid] : r->segment_guids) {
            all.insert(guid);
            const std::string text = format_guid(guid);
            EXPECT_EQ(text[14], '4') << text;
            EXPECT_TRUE(std::string("89ab").find(text[19]) != std::string::npos) << text;
        }
    }
    EXPECT_EQ(all.size(), 18u);

    int calls = 0;
    // The draws give first bytes 1, 2 and 3, then 1 again. The post-increment leaves an old value
    // of 3 on the fourth call, which selects 1, so that GUID equals the first one drawn and the
    // build must fail instead of handing it out twice.
    const GuidSource repeating = [&calls]() -> Result<GuidBytes> {
        GuidBytes g{};
        g[0] = static_cast<std::uint8_t>(calls++ == 3 ? 1 : calls);  // the fourth draw repeats the document's
        return g;
    };
    auto collided = build_profile_registry(*profile, kRegistryBox, box_model(), repeating);
    ASSERT_FALSE(collided);
    EXPECT_EQ(collided.error_text(), "GUID collision");
}

}  // namespace
}  // namespace plenwick::write
