#include "assembly/reference_search.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "assembly/file_system.hpp"
#include "assembly/path_text.hpp"
#include "support/folder_tree.hpp"

namespace plenwick::assembly {
namespace {

using testkit::FolderTree;
using Paths = std::vector<std::string>;

// One search over `tree` with the given roots (relative to its top) and
// directory-entry budget; the budget left is kept for inspection.
struct Search {
    std::vector<std::string> roots;
    std::uint64_t budget = 100000;

    Search(const FolderTree& tree, std::initializer_list<std::string_view> relative_roots) {
        for (std::string_view r : relative_roots) roots.push_back(tree.path(r));
        sort_unique_paths(roots);
    }
    Result<Paths> run(const std::string& folder, std::string_view saved) {
        return find_reference_candidates(SearchScope{roots, budget}, folder, saved);
    }
    Paths found(const std::string& folder, std::string_view saved) {
        auto result = run(folder, saved);
        EXPECT_TRUE(result.ok()) << saved << ": " << (result ? "" : result.error_text());
        return result ? *result : Paths{};
    }
};

TEST(ReferenceSearch, SavedPathsOfOtherMachinesFindTheFileByNameWhateverItsCase) {
    FolderTree tree;
    const std::string bracket = tree.file("lib/bracket.ipt");
    tree.file("asm/top.iam");
    Search search(tree, {"asm", "lib"});
    for (std::string_view saved : {"C:\\Work\\Asm\\Bracket.IPT", "c:/Bracket.ipt", "\\\\server\\share\\BRACKET.IPT",
                                   "//server/share/bracket.ipt", "BRACKET.ipt", "Sub\\Folder\\bracket.IPT"})
        EXPECT_EQ(search.found(tree.path("asm"), saved), Paths{bracket}) << saved;
}

TEST(ReferenceSearch, RelativeSavedPathIsTriedBeforeTheBareName) {
    FolderTree tree;
    const std::string asm_folder = tree.folder("roots/a/asm");
    const std::string parts_plate = tree.file("roots/a/Parts/Plate.ipt");
    const std::string local_plate = tree.file("roots/a/asm/plate.IPT");

    // With /roots a root, the saved relative path itself is found, and the
    // same-named file beside the assembly is not considered.
    Search wide(tree, {"roots", "roots/a/asm"});
    EXPECT_EQ(wide.found(asm_folder, "..\\Parts\\Plate.ipt"), Paths{parts_plate});
    EXPECT_EQ(wide.found(asm_folder, "..\\parts\\PLATE.IPT"), Paths{parts_plate});

    // Without it the saved path leads outside every root: only the name is tried.
    Search narrow(tree, {"roots/a/asm"});
    EXPECT_EQ(narrow.found(asm_folder, "..\\Parts\\Plate.ipt"), Paths{local_plate});
}

TEST(ReferenceSearch, CaseTwinsAreBothFoundInPathOrder) {
    FolderTree tree;
    const std::string upper = tree.file("r/PLATE.ipt");
    const std::string mixed = tree.file("r/Plate.ipt");
    tree.file("r/plate.ipt.bak");
    Search search(tree, {"r"});
    EXPECT_EQ(search.found(tree.path("r"), "plate.ipt"), (Paths{upper, mixed}));
}

TEST(ReferenceSearch, FullUnicodeLowerCaseMatchesNames) {
    FolderTree tree;
    // U+0130 lower-cases to "i" and U+0307; the twin of an accented capital
    // is its lower-case letter.
    const std::string dotted = tree.file("r/i\xCC\x87x.ipt");
    const std::string sleeve = tree.file("r/\xC3\xA4rmel.ipt");
    Search search(tree, {"r"});
    EXPECT_EQ(search.found(tree.path("r"), "\xC4\xB0X.IPT"), Paths{dotted});
    EXPECT_EQ(search.found(tree.path("r"), "C:\\\xC3\x84RMEL.IPT"), Paths{sleeve});
    EXPECT_EQ(search.found(tree.path("r"), "ix.ipt"), Paths{});
}

TEST(ReferenceSearch, NonUtf8NamesMatchThroughTheReplacementCharacter) {
    FolderTree tree;
    const std::string latin1 = tree.file("r/Pl\xE4te.ipt");
    Search search(tree, {"r"});
    const Paths found = search.found(tree.path("r"), "pl\xEF\xBF\xBDte.IPT");
    EXPECT_EQ(found, Paths{latin1});
    EXPECT_EQ(path_to_string(found.at(0)), tree.path("r/Pl\xEF\xBF\xBDte.ipt"));
}

TEST(ReferenceSearch, PathsThatNameNoFileFindNothing) {
    FolderTree tree;
    tree.file("r/Parts/x.ipt");
    tree.folder("r/Plate.ipt");  // a folder by the name: never a candidate
    Search search(tree, {"r"});
    for (std::string_view saved : {"Parts\\..", "..", "Parts/", "Plate.ipt", "C:\\Plate.ipt", "missing.ipt", "/",
                                   "C:", "\\\\server"})
        EXPECT_EQ(search.found(tree.path("r"), saved), Paths{}) << saved;
    // A folder-only path has no name candidate even where its last folder exists.
    EXPECT_EQ(search.found(tree.path("r/Parts"), "x.ipt\\.."), Paths{});
}

TEST(ReferenceSearch, EmptyOrNulSavedPathTouchesNothing) {
    FolderTree tree;
    tree.file("r/a.ipt");
    Search search(tree, {"r"});
    search.budget = 0;
    EXPECT_EQ(search.found(tree.path("r"), ""), Paths{});
    EXPECT_EQ(search.found(tree.path("r"), std::string_view("a.ipt\0", 6)), Paths{});
}

TEST(ReferenceSearch, NestedRootsWalkFromTheDeepestOne) {
    FolderTree tree;
    const std::string inner = tree.file("r/sub/x/y.ipt");
    tree.file("r/SUB/x/y.ipt");  // reachable only by matching "sub" without regard to case
    Search search(tree, {"r", "r/sub"});
    EXPECT_EQ(search.found(tree.path("r"), tree.path("r/sub/X/Y.IPT")), Paths{inner});
    EXPECT_EQ(longest_matching_root(tree.path("r/sub/x"), search.roots), tree.path("r/sub"));
    EXPECT_EQ(longest_matching_root(tree.path("r/subx"), search.roots), tree.path("r"));
    EXPECT_EQ(longest_matching_root(tree.path("q"), search.roots), std::nullopt);
}

TEST(ReferenceSearch, LinksAreFollowedOnlyInsideTheRoots) {
    FolderTree tree;
    const std::string target = tree.file("r/store/real.ipt");
    tree.file("outside/secret.ipt");
    tree.folder("outside/folder");
    tree.file("outside/folder/deep.ipt");
    tree.link("r/Linked.ipt", target);
    tree.link("r/escape.ipt", tree.path("outside/secret.ipt"));
    tree.link("r/door", tree.path("outside/folder"));
    tree.link("r/dangling.ipt", tree.path("r/nowhere.ipt"));
    tree.link("r/loop.ipt", tree.path("r/loop.ipt"));
    tree.link("r/back", tree.path("r"));  // a folder cycle inside the root
    Search search(tree, {"r"});
    const std::string r = tree.path("r");

    EXPECT_EQ(search.found(r, "linked.IPT"), Paths{target});
    EXPECT_EQ(search.found(r, "escape.ipt"), Paths{});
    EXPECT_EQ(search.found(r, "door\\deep.ipt"), Paths{});
    EXPECT_EQ(search.found(r, tree.path("outside/secret.ipt")), Paths{});
    EXPECT_EQ(search.found(r, "..\\outside\\secret.ipt"), Paths{});

    EXPECT_EQ(search.found(r, "back\\BACK\\back\\store\\real.ipt"), Paths{target});

    auto dangling = search.run(r, "DANGLING.ipt");
    ASSERT_FALSE(dangling.ok());
    EXPECT_EQ(dangling.error_text(), "No such file or directory (os error 2)");
    auto loop = search.run(r, "loop.ipt");
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(loop.error_text(), "Too many levels of symbolic links (os error 40)");
}

TEST(ReferenceSearch, SpecialFilesAreNeverCandidates) {
    FolderTree tree;
    tree.fifo("r/pipe.ipt");
    tree.link("r/device.ipt", "/dev/null");
    Search search(tree, {"r"});
    EXPECT_EQ(search.found(tree.path("r"), "pipe.ipt"), Paths{});
    EXPECT_EQ(search.found(tree.path("r"), "device.ipt"), Paths{});
}

TEST(ReferenceSearch, UnlistableFolderEndsTheSearch) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    FolderTree tree;
    const std::string locked = tree.folder("r/locked");
    ::chmod(locked.c_str(), 0);
    Search search(tree, {"r"});
    auto result = search.run(tree.path("r"), "locked\\a.ipt");
    ::chmod(locked.c_str(), 0755);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error_text(), "Permission denied (os error 13)");
}

// r holds three entries and r/d one: finding d/a.ipt reads exactly four.
TEST(ReferenceSearch, DirectoryEntryBudgetAtItsEdge) {
    FolderTree tree;
    const std::string a = tree.file("r/d/a.ipt");
    tree.file("r/b.ipt");
    tree.file("r/c.ipt");
    struct Case {
        std::uint64_t budget;
        bool ok;
        std::uint64_t left;
    };
    for (const Case c : {Case{4, true, 0}, Case{5, true, 1}, Case{3, false, 0}, Case{0, false, 0}}) {
        Search search(tree, {"r"});
        search.budget = c.budget;
        auto result = search.run(tree.path("r"), tree.path("r/d/a.ipt"));
        ASSERT_EQ(result.ok(), c.ok) << c.budget;
        if (c.ok) EXPECT_EQ(*result, Paths{a});
        else EXPECT_EQ(result.error_text(), kDirectoryEntryBudgetExceeded);
        EXPECT_EQ(search.budget, c.left) << c.budget;
    }
}

TEST(ReferenceSearch, EmptyFoldersCostNothing) {
    FolderTree tree;
    tree.folder("r/empty");
    Search search(tree, {"r/empty"});
    search.budget = 0;
    EXPECT_EQ(search.found(tree.path("r/empty"), "a.ipt"), Paths{});
}

// The search checks a canonical path against the roots, then the loader
// opens it; here the test swaps things between the two. A link put in place
// of the checked file fails the open, and what it names is never opened. A
// folder on the path swapped for a link is gone through, but the descriptor
// then names another file and is refused.
TEST(FileRead, WhatIsSwappedInAfterTheSearchIsNeverRead) {
    struct Case {
        std::string_view what;
        std::string_view replaced;  // empty: nothing is swapped
        std::string_view link_to;   // relative to the tree's top
        std::string_view watched;   // the file whose opens are counted; empty: none
        int opens;
        std::string_view result;    // the bytes read, or the error text
        bool ok;
    };
    const Case cases[] = {
        {"nothing swapped", "", "", "r/d/Plate.ipt", 1, "plate", true},
        {"file swapped for a link to a file outside", "r/d/Plate.ipt", "outside/secret.ipt", "outside/secret.ipt", 0,
         "file moved while it was opened", false},
        {"file swapped for a link to a FIFO outside", "r/d/Plate.ipt", "outside/pipe", "outside/pipe", 0,
         "file moved while it was opened", false},
        {"file swapped for a dangling link", "r/d/Plate.ipt", "outside/none.ipt", "", 0,
         "file moved while it was opened", false},
        {"folder swapped for a link to a folder outside", "r/d", "outside", "", 0,
         "file moved while it was opened", false},
    };
    for (const Case& c : cases) {
        FolderTree tree;
        tree.file("r/d/Plate.ipt", "plate");
        tree.file("outside/secret.ipt", "secret");
        tree.file("outside/Plate.ipt", "secret");
        tree.fifo("outside/pipe");
        Search search(tree, {"r"});
        const Paths found = search.found(tree.path("r"), "d\\Plate.ipt");
        ASSERT_EQ(found, Paths{tree.path("r/d/Plate.ipt")}) << c.what;

        if (!c.replaced.empty()) tree.replace_with_link(c.replaced, tree.path(c.link_to));
        std::optional<testkit::OpenWatch> watch;
        if (!c.watched.empty()) watch.emplace(tree.path(c.watched));
        auto read = read_regular_file(found.front(), 100);
        if (c.ok) {
            ASSERT_TRUE(read.ok()) << c.what << ": " << read.error_text();
            EXPECT_EQ(std::string(read->bytes.begin(), read->bytes.end()), c.result) << c.what;
        } else {
            ASSERT_FALSE(read.ok()) << c.what;
            EXPECT_EQ(read.error_text(), c.result) << c.what;
        }
        if (watch) {
            EXPECT_EQ(watch->opens(), c.opens) << c.what;
        }
    }
}

}  // namespace
}  // namespace plenwick::assembly
