/*
 * Checks the writer's embedded part profile. Loading it must give the expected row counts and
 * leading rows, and the carrier, DC helper and endpoint rows must agree with each other. An
 * envelope that differs from what the writer expects must be refused with the exact error text.
 * Each load must hand back its own value. Every test except the last starts from embedded(), which
 * loads the profile once and reports any load error through gtest.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "write/profile/part_profile.hpp"

namespace plenwick::write {
namespace {

using json = ProfileValue;

// On a failed load this records a non-fatal failure with the loader's error text and returns an
// empty value. The calling test then keeps running and fails on its own checks instead of
// dereferencing an empty result.
json embedded() {
    auto profile = load_part_profile();
    EXPECT_TRUE(profile) << profile.error_text();
    return profile ? *profile : json();
}

TEST(PartProfile, EmbeddedProfileLoadsWithItsCounts) {
    const json profile = embedded();
    EXPECT_EQ(profile["records"].size(), 789u);
    EXPECT_EQ(profile["owners"].size(), 8u);
    EXPECT_EQ(profile["endpoints"].size(), 39u);
    EXPECT_EQ(profile["protocols"].size(), 564u);
    // The embedded text itself, not the parsed value, must end with a newline.
    EXPECT_EQ(kEmbeddedPartProfile.back(), '\n');

    const json& first = profile["records"][0];
    EXPECT_EQ(first["owner"], "PmGraphicsSegment");
    EXPECT_EQ(first["role"], "a529d1e2-11d0-d090-0008-bcbb21eddc09/key:1");
    EXPECT_EQ(first["generation_contract"], "graphics-fixed");
    const json& fields = first["recipe"]["fields"];
    // Field 0 carries a fixed policy with its value. Field 1 has the assigned_key policy and no
    // value, so its value is set when the part is written.
    EXPECT_EQ(fields[0], json::parse(R"({"name":"header_state_unknown","kind":"u32","policy":"fixed","value":0})"));
    EXPECT_EQ(fields[1], json::parse(R"({"name":"assigned_key","kind":"u16","policy":"assigned_key"})"));
    EXPECT_EQ(fields.back()["namespace"], "local_qualified");
    EXPECT_EQ(fields.back()["target_role"], "ca7163a3-11d0-d3b2-0008-bfbb21eddc09/key:2");

    std::vector<std::string> owner_names;
    for (const json& o : profile["owners"]) owner_names.push_back(o["name"]);
    EXPECT_EQ(owner_names, (std::vector<std::string>{"PmGraphicsSegment", "PmBRepSegment", "PmDCSegment",
                                                     "PmBrowserSegment", "PmAppSegment", "NBNotebookSegment",
                                                     "PmResultSegment", "DesignViewSegment"}));
    EXPECT_EQ(profile["protocols"][0], json::parse(R"({"guid":"ae26ac27-cd33-11d3-b589-00902707c6f2","flags":0,
        "kind":65535,"versions":{"mode":"protocol_version","protocol":[0,16384,0,0]}})"));
    EXPECT_EQ(profile["protocols"][1], json::parse(R"({"guid":"0a9e22cb-a1e7-4b3f-ba38-0c2f3adcb305",
        "flags":532480,"kind":65535,"versions":{"mode":"creation_save_versions","creation":[0,16394,21104,0],
        "save":[0,16394,21100,0]}})"));
    // Kind 65535 announces versions, and only it does.
    for (const json& protocol : profile["protocols"])
        EXPECT_EQ(protocol["kind"] == 65535, protocol["versions"]["mode"] != "none") << protocol.dump();
}

TEST(PartProfile, CarrierAndEndpointRowsAreTheFormatOnes) {
    const json profile = embedded();
    const std::string carrier_role = "f645595c-11d5-1333-1000-60a6bba647b5/key:27";

    // The source carrier is record 24 of the DC segment although its key is 27,
    // and the DC helper's kernel reference names it.
    std::vector<const json*> dc;
    std::vector<std::string> sources;
    for (const json& r : profile["records"]) {
        // DC records are gathered in profile order, so dc[23] below is the 24th DC record.
        if (r["owner"] == "PmDCSegment") dc.push_back(&r);
        if (r["generation_contract"] == "source-carrier") sources.push_back(r["role"]);
    }
    EXPECT_EQ(sources, std::vector<std::string>{carrier_role});
    ASSERT_EQ(dc.size(), 40u);
    // Position and key differ here: the 24th DC record carries the role ending in key:27.
    EXPECT_EQ((*dc[23])["role"], carrier_role);
    const json* helper = nullptr;
    for (const json* r : dc)
        if ((*r)["generation_contract"] == "dc-helper") helper = r;
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ((*helper)["role"], "452121b6-11d5-14d6-1000-61a6bba647b5/key:26");
    std::vector<std::string> kernel_targets;
    for (const json& f : (*helper)["recipe"]["fields"])
        if (f["name"] == "kernel_reference") kernel_targets.push_back(f["target_role"]);
    EXPECT_EQ(kernel_targets, std::vector<std::string>{carrier_role});

    // The graphics segment's endpoints point 10 times into the DC segment, then
    // once into the App segment.
    std::vector<std::string> graphics_targets;
    // Sets keep only distinct values in byte order, so the sizes count distinct classes and
    // contexts, and begin() is the lexicographically smallest one.
    std::set<std::string> classes;
    std::set<std::string> contexts;
    for (const json& e : profile["endpoints"]) {
        if (e["owner"] == "PmGraphicsSegment") graphics_targets.push_back(e["target_owner"]);
        classes.insert(e["target_class"].get<std::string>());
        contexts.insert(e["context_guid"].get<std::string>());
    }
    std::vector<std::string> expected(10, "PmDCSegment");
    expected.push_back("PmAppSegment");
    EXPECT_EQ(graphics_targets, expected);

    // The registry's target class and context lists, in text order, start with these.
    ASSERT_EQ(classes.size(), 19u);
    ASSERT_EQ(contexts.size(), 13u);
    EXPECT_EQ(*classes.begin(), "2b241309-11d2-72cc-6000-7bb79b49ebb0");
    EXPECT_EQ(*contexts.begin(), "022ac1b5-11d2-0d35-6000-f99ac5361ab0");
}

TEST(PartProfile, RefusesAnEnvelopeThatDoesNotMatchTheWriter) {
    const json good = embedded();
    struct Case {
        const char* name;
        void (*mutate)(json&);
        const char* error;
    };
    // The first five cases share one generic text for a wrong count, schema or profile name. A
    // named field of the wrong type gets a text naming that field instead.
    const Case cases[] = {
        {"one record less", [](json& p) { p["records"].erase(p["records"].size() - 1); },
         "unknown or incomplete writer profile"},
        {"schema 1.0", [](json& p) { p["schema"] = 1.0; }, "unknown or incomplete writer profile"},
        {"schema 2", [](json& p) { p["schema"] = 2u; }, "unknown or incomplete writer profile"},
        {"schema missing", [](json& p) { p.erase("schema"); }, "unknown or incomplete writer profile"},
        {"profile differs", [](json& p) { p["profile"] = std::string(p["profile"]) + "x"; },
         "unknown or incomplete writer profile"},
        {"profile not text", [](json& p) { p["profile"] = 1u; }, "missing profile text field profile"},
        {"no owners", [](json& p) { p.erase("owners"); }, "missing profile array owners"},
        {"protocols not an array", [](json& p) { p["protocols"] = json::object(); }, "missing profile array protocols"},
    };
    for (const Case& c : cases) {
        // Each case mutates a fresh copy, so no mutation leaks into the next case.
        json profile = good;
        c.mutate(profile);
        auto loaded = load_part_profile_text(profile.dump());
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error_text(), c.error) << c.name;
    }
    // The untouched profile, dumped and reloaded, still loads, so none of the refusals above come
    // from the dump and parse round trip itself.
    EXPECT_TRUE(load_part_profile_text(good.dump()));
    // Text that is not complete JSON is refused before any envelope check.
    EXPECT_FALSE(load_part_profile_text("{"));
}

TEST(PartProfile, EveryCallGivesAPrivateCopy) {
    auto a = load_part_profile();
    auto b = load_part_profile();
    ASSERT_TRUE(a && b);
    (*a)["records"].clear();
    EXPECT_EQ((*b)["records"].size(), 789u);
}

}  // namespace
}  // namespace plenwick::write
