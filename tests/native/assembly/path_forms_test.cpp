/*
 * Checks the text helpers used when resolving assembly paths. These turn path bytes into valid
 * UTF-8, order and prefix-test paths by whole components, normalise paths lexically and take their
 * names, and lower-case names for matching. The tests also cover the quoted debug form of texts,
 * optionals and lists, and the state key built from those forms for a loaded document. Each
 * function is tested on its own with literal inputs.
 */
#include <gtest/gtest.h>

#include "assembly/debug_form.hpp"
#include "assembly/name_fold.hpp"
#include "assembly/path_text.hpp"
#include "assembly/resolver_state.hpp"

namespace plenwick::assembly {
namespace {

TEST(PathText, InvalidUtf8BecomesOneReplacementPerMaximalSubpart) {
    // The replacement sequence; each invalid stretch below must turn into copies of it, never be
    // dropped.
    const std::string_view r = "\xEF\xBF\xBD";
    struct Case {
        std::string_view bytes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain/\xC3\xA4.ipt", "plain/\xC3\xA4.ipt"},
        {"a\xFF" "b", "a" + std::string(r) + "b"},
        {"\xF0\x9F\x98", std::string(r)},                  // a truncated four-byte sequence
        {"\xC0\xAF", std::string(r) + std::string(r)},     // an overlong form
        {"\xED\xA0\x80", std::string(r) + std::string(r) + std::string(r)},  // a surrogate
        {"\xE2\x82", std::string(r)},
    };
    for (const Case& c : cases) EXPECT_EQ(path_to_string(c.bytes), c.expected);
}

TEST(PathText, OrderAndPrefixGoByComponents) {
    // '-' sorts before '/' byte-wise, so whole-string order would put /r/a-b before /r/a/b, but by
    // components a comes before a-b. /r//a/ collapses to /r/a and drops out as a duplicate, and
    // capitals sort before lower case.
    std::vector<std::string> paths = {"/r/a-b", "/r/a/b", "/r/a", "/r//a/", "/r/B", "/r/a/b"};
    sort_unique_paths(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"/r/B", "/r/a", "/r/a/b", "/r/a-b"}));
    EXPECT_TRUE(path_starts_with("/r/a/b", "/r/a"));
    EXPECT_TRUE(path_starts_with("/r/a", "/r/a/"));
    // A prefix must end on a component boundary, and a relative path never starts with an absolute
    // one.
    EXPECT_FALSE(path_starts_with("/r/ab", "/r/a"));
    EXPECT_FALSE(path_starts_with("r/a", "/r"));
}

TEST(PathText, LexicalNormalisationAndNames) {
    EXPECT_EQ(normalize_lexically("/a/./b/../c//d/"), "/a/c/d");
    // A .. at the root stays at the root instead of failing.
    EXPECT_EQ(normalize_lexically("/../../x"), "/x");
    EXPECT_EQ(normalize_lexically("/a/.."), "/");
    EXPECT_EQ(final_name("x/Plate.ipt"), "Plate.ipt");
    EXPECT_EQ(final_name("x/Parts/"), "Parts");
    // A path ending in .. or a bare root has no final name, while a trailing slash is ignored.
    EXPECT_EQ(final_name("x/.."), std::nullopt);
    EXPECT_EQ(final_name("/"), std::nullopt);
    EXPECT_EQ(parent_folder("/a/b"), "/a");
    EXPECT_EQ(parent_folder("/a"), "/");
    EXPECT_EQ(parent_folder("/"), std::nullopt);
}

TEST(NameFold, FullLowerCaseMapping) {
    EXPECT_EQ(fold_name("PLATE.IPT"), "plate.ipt");
    EXPECT_EQ(fold_name("\xC4\xB0"), "i\xCC\x87");            // U+0130 gains a combining dot
    EXPECT_EQ(fold_name("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");  // a word-final capital sigma
    EXPECT_EQ(fold_name("\xE1\xBA\x9E"), "\xC3\x9F");          // capital sharp s
    // Invalid bytes are replaced as well as folded, giving the same sequence as r above.
    EXPECT_EQ(fold_name("A\xFF"), "a\xEF\xBF\xBD");
}

TEST(DebugForm, TextsOptionalsPairsAndLists) {
    // Quote, backslash, tab, carriage return and newline get backslash escapes, and an embedded
    // NUL becomes \0 rather than ending the text.
    EXPECT_EQ(debug_text("a\"b\\c\td\re\nf"), R"("a\"b\\c\td\re\nf")");
    EXPECT_EQ(debug_text(std::string_view("x\0y", 3)), R"("x\0y")");
    EXPECT_EQ(debug_text("\x01\x7F\xC2\x85\xE2\x80\x8B\xE2\x80\xA8"), R"("\u{1}\u{7f}\u{85}\u{200b}\u{2028}")");
    // Printable non-ASCII text and single quotes pass through unescaped; only the outer double
    // quotes are added.
    EXPECT_EQ(debug_text("Maître \xE6\xA8\xA1\xE5\x9E\x8B 'q'"), "\"Maître \xE6\xA8\xA1\xE5\x9E\x8B 'q'\"");
    EXPECT_EQ(debug_optional(std::optional<std::string>{}), "None");
    EXPECT_EQ(debug_optional(std::optional<std::string>{"Master"}), R"(Some("Master"))");
    EXPECT_EQ(debug_optional(std::optional<std::pair<std::string, std::string>>{{"View", "Default"}}),
              R"(Some(("View", "Default")))");
    EXPECT_EQ(debug_list({}), "[]");
    EXPECT_EQ(debug_list({"[Primary]", "Heavy"}), R"(["[Primary]", "Heavy"])");
}

TEST(DebugForm, StateKeyOfADocument) {
    LoadedDocument bare;
    // The key joins five colon-separated fields; a default document gives saved-unverified
    // followed by the debug forms of its empty representations, model states and final field.
    EXPECT_EQ(definition_state_key(bare), "saved-unverified:None:None:[]:None");
    LoadedDocument full;
    full.active_representation = std::pair<std::string, std::string>{"Default", "Master"};
    full.secondary_representation = "Position";
    full.model_states = {"[Primary]"};
    EXPECT_EQ(definition_state_key(full),
              R"(saved-unverified:Some(("Default", "Master")):Some("Position"):["[Primary]"]:None)");
}

}  // namespace
}  // namespace plenwick::assembly
