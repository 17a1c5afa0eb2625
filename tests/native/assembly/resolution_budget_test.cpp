/*
 * Checks each resolver budget at its edge on a tiny tree, putting a budget's smallest passing
 * value beside the next lower one, and checks how instance and expansion limits trim the instance
 * list. SmallTree builds a root whose last reference is good.ipt. Its outcome method reduces a
 * whole resolve call to that reference's status and detail, or to the call's error text. Nested
 * builds a two-level tree of six instances, and the test compares its instance counts and notes
 * under each pair of limits.
 */
#include <gtest/gtest.h>

#include "resolution_fixture.hpp"

namespace plenwick::assembly {
namespace {

using namespace fixture;

// top.iam references itself and good.ipt (and a file no inspection accepts,
// which still spends its bytes); every file is 100 bytes long.
struct SmallTree : DocumentTree {
    std::string root;
    explicit SmallTree(bool with_broken = false) {
        LoadedDocument top = assembly(id_of(1));
        // Pushed first, so broken.ipt is searched and loaded before good.ipt; its failed
        // inspection spends its 100 bytes and its directory listing ahead of good.ipt's.
        if (with_broken) top.references.push_back(reference(9, "broken.ipt", id_of(9)));
        // The self-reference resolves to the root that is already loaded, so it costs no extra
        // document, but it still searches r and spends directory entries.
        top.references.push_back(reference(1, "top.iam", id_of(1)));
        top.references.push_back(reference(2, "good.ipt", id_of(2)));
        top.occurrences = {occurrence(10, 2)};
        documents["top"] = top;
        documents["good"] = part(id_of(2));
        // Padding every file to 100 bytes keeps the byte sums round: the root plus good.ipt is
        // 200, and adding broken.ipt makes 300.
        root = put("r/top.iam", "top", 100);
        put("r/good.ipt", "good", 100);
        if (with_broken) put("r/broken.ipt", "unregistered", 100);
    }
    // The status and detail of the reference to good.ipt, or the call's error.
    std::string outcome(const ResolveOptions& options, const Limits& limits = Limits::hard()) {
        auto result = resolve(root, options, limits);
        if (!result) return "error: " + result.error_text();
        // good.ipt is pushed last in both layouts, so back() finds it whether or not broken.ipt is
        // present.
        const ResolvedReference& good = result->definitions[0].references.back();
        // A reference without a detail reduces to its status word alone, for example "resolved".
        return std::string(word(good.status)) + (good.detail ? ": " + *good.detail : "");
    }
};

TEST(ResolutionBudgets, EachBudgetAtItsEdge) {
    struct Case {
        const char* name;
        ResolveOptions options;
        Limits limits;
        bool with_broken;
        std::string expected;
    };
    // Starts from default options and lets the case change one field, so each case tests one
    // budget while the others keep their defaults.
    const auto options = [](auto set) {
        ResolveOptions o;
        set(o);
        return o;
    };
    // Changes only the per-file byte limit and leaves the other hard limits in place.
    const auto limits = [](std::uint64_t file_bytes) {
        Limits l = Limits::hard();
        l.max_file_bytes = file_bytes;
        return l;
    };
    const Limits hard = Limits::hard();
    // A total of 99 bytes cannot admit the 100-byte root, so the whole call fails; 199 admits the
    // root but not good.ipt, so only that reference becomes unavailable.
    const std::vector<Case> cases = {
        {"documents 2", options([](auto& o) { o.max_documents = 2; }), hard, false, "resolved"},
        {"documents 1", options([](auto& o) { o.max_documents = 1; }), hard, false,
         "unavailable: assembly document/depth limit exceeded"},
        {"depth 1", options([](auto& o) { o.max_depth = 1; }), hard, false, "resolved"},
        {"depth 0", options([](auto& o) { o.max_depth = 0; }), hard, false,
         "unavailable: assembly document/depth limit exceeded"},
        {"total bytes 200", options([](auto& o) { o.max_total_file_bytes = 200; }), hard, false, "resolved"},
        {"total bytes 199", options([](auto& o) { o.max_total_file_bytes = 199; }), hard, false,
         "unavailable: assembly file byte limit exceeded"},
        {"total bytes 99", options([](auto& o) { o.max_total_file_bytes = 99; }), hard, false,
         "error: assembly file byte limit exceeded"},
        {"failed loads spend", options([](auto& o) { o.max_total_file_bytes = 300; }), hard, true, "resolved"},
        {"failed loads stay spent", options([](auto& o) { o.max_total_file_bytes = 299; }), hard, true,
         "unavailable: assembly file byte limit exceeded"},
        {"file bytes 100", {}, limits(100), false, "resolved"},
        {"file bytes 99", {}, limits(99), false, "error: assembly file byte limit exceeded"},
        // Each reference's search lists r once: two entries, three with
        // broken.ipt; the budget is shared by the searches of all references.
        {"entries 4", options([](auto& o) { o.max_directory_entries = 4; }), hard, false, "resolved"},
        {"entries 3", options([](auto& o) { o.max_directory_entries = 3; }), hard, false,
         "unavailable: directory entry budget exceeded"},
        {"entries 9", options([](auto& o) { o.max_directory_entries = 9; }), hard, true, "resolved"},
        {"entries 8", options([](auto& o) { o.max_directory_entries = 8; }), hard, true,
         "unavailable: directory entry budget exceeded"},
    };
    for (const Case& c : cases) {
        SmallTree tree(c.with_broken);
        // The case name labels the row that failed.
        EXPECT_EQ(tree.outcome(c.options, c.limits), c.expected) << c.name;
    }
}

TEST(ResolutionBudgets, OneDocumentStillResolvesTheRootItself) {
    SmallTree tree;
    ResolveOptions one;
    one.max_documents = 1;
    // max_documents of 1 counts the root, and the self-reference reuses it, so the call succeeds
    // with a single definition.
    auto result = tree.resolve(tree.root, one);
    ASSERT_TRUE(result.ok());
    const auto& refs = result->definitions[0].references;
    EXPECT_EQ(refs[0].status, ReferenceStatus::resolved);
    EXPECT_EQ(refs[0].definition, 0u);
    EXPECT_EQ(result->definitions.size(), 1u);
}

// The two-level tree of six instances: top places sub twice, sub places
// the part twice.
struct Nested : DocumentTree {
    std::string root;
    Nested() {
        LoadedDocument top = assembly(id_of(1));
        // Six instances in all: two of sub, each holding two of the part.
        top.references = {reference(1, "sub.iam", id_of(2))};
        top.occurrences = {occurrence(10, 1), occurrence(11, 1)};
        LoadedDocument sub = assembly(id_of(2));
        sub.references = {reference(1, "p.ipt", id_of(3))};
        sub.occurrences = {occurrence(20, 1), occurrence(21, 1)};
        root = put("r/top.iam", "top", top);
        put("r/sub.iam", "sub", sub);
        put("r/p.ipt", "p", part(id_of(3)));
    }
};

TEST(ResolutionBudgets, InstanceAndExpansionLimitsAddNotes) {
    struct Case {
        std::uint64_t max_instances;
        std::uint64_t max_depth;
        std::size_t instances;
        std::vector<std::string> notes;
    };
    const std::string instance_note(kInstanceLimit), depth_note(kExpansionDepthLimit);
    // Each row holds max_instances, max_depth, the expected instance count and the exact note
    // list, repeats included. Depth 1 keeps the two sub instances but none of the four part
    // instances below them.
    const std::vector<Case> cases = {
        {6, 32, 6, {}},
        {5, 32, 5, {instance_note}},
        {2, 32, 2, {instance_note, instance_note}},
        {0, 32, 0, {instance_note}},
        {10, 2, 6, {}},
        {10, 1, 2, {depth_note, depth_note}},
        {10, 0, 0, {depth_note}},
    };
    for (const Case& c : cases) {
        Nested tree;
        ResolveOptions options;
        options.max_instances = c.max_instances;
        options.max_depth = c.max_depth;
        auto result = tree.resolve(tree.root, options);
        ASSERT_TRUE(result.ok()) << result.error_text();
        EXPECT_EQ(result->instances.size(), c.instances) << c.max_instances << "/" << c.max_depth;
        EXPECT_EQ(result->diagnostics, c.notes) << c.max_instances << "/" << c.max_depth;
        const bool clean = c.notes.empty();
        // Any note downgrades the structure status from resolved to partial.
        EXPECT_EQ(result->structure_status, clean ? StructureStatus::resolved : StructureStatus::partial);
    }
}

}  // namespace
}  // namespace plenwick::assembly
