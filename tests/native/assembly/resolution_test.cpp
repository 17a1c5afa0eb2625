/*
 * Runs the full resolver on real files and checks its results. The tests cover a two-level tree's
 * definitions, reference links, instance paths and world placements; the JSON form and its key
 * order; each reference status; cycles; how definitions are shared or split; a file swapped for a
 * symlink during a call; and the errors that end a call. Each test builds a DocumentTree,
 * registers documents by name and writes their files. It then reads the AssemblyResolution back
 * through its definitions, references and instances, whose parent and definition fields are
 * indices into those vectors.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <map>
#include <thread>

#include "assembly/path_text.hpp"
#include "resolution_fixture.hpp"

namespace plenwick::assembly {
namespace {

using namespace fixture;
using Ids = std::vector<std::uint32_t>;

// Maps a definition's references to their status words in reference order, so a definition's whole
// outcome compares as one vector.
std::vector<std::string_view> reference_words(const ResolvedDefinition& d) {
    std::vector<std::string_view> out;
    for (const auto& r : d.references) out.push_back(word(r.status));
    return out;
}

// Maps instances to their resolution words in the resolution's instance order.
std::vector<std::string_view> instance_words(const AssemblyResolution& r) {
    std::vector<std::string_view> out;
    for (const auto& i : r.instances) out.push_back(word(i.resolution));
    return out;
}

// Root assembly in top/ placing the sub-assembly (saved on another machine)
// twice; the sub-assembly in lib/ places one part twice.
struct TwoLevels : DocumentTree {
    std::string root, sub, plate;
    TwoLevels() {
        LoadedDocument top = assembly(id_of(1));
        // The saved path's folders do not exist here; the file is found as lib/sub.iam through the
        // lib search root, even though its case differs.
        top.references = {reference(1, "C:\\Old\\Work\\SUB.iam", id_of(2))};
        top.occurrences = {occurrence(10, 1, translation(100, 0, 0)), occurrence(11, 1, translation(0, 50, 0))};
        LoadedDocument frame = assembly(id_of(2));
        // A relative saved path with backslashes, which resolves to lib/Parts/plate.ipt even
        // though the name's case differs.
        frame.references = {reference(7, "Parts\\Plate.ipt", id_of(3))};
        // Occurrence 21 keeps the identity transform, so its world placement equals its parent's.
        frame.occurrences = {occurrence(20, 7, translation(0, 0, 5)), occurrence(21, 7)};
        root = put("top/top.iam", "top", top);
        sub = put("lib/sub.iam", "sub", frame);
        plate = put("lib/Parts/plate.ipt", "plate", part(id_of(3)));
    }
    ResolveOptions options() const {
        ResolveOptions o;
        // Only lib is given here; the root's own folder is not.
        o.search_roots = {files.path("lib")};
        return o;
    }
};

TEST(Resolution, TwoLevelTreeResolvesWithWorldPlacements) {
    TwoLevels tree;
    auto result = tree.resolve(tree.root, tree.options());
    ASSERT_TRUE(result.ok()) << result.error_text();
    const AssemblyResolution& r = *result;

    ASSERT_EQ(r.definitions.size(), 3u);
    EXPECT_EQ(r.definitions[0].path, tree.root);
    EXPECT_EQ(r.definitions[1].path, tree.sub);
    EXPECT_EQ(r.definitions[2].path, tree.plate);
    EXPECT_EQ(reference_words(r.definitions[0]), std::vector<std::string_view>{"resolved"});
    EXPECT_EQ(r.definitions[0].references[0].definition, 1u);
    // candidates lists every path that matched, and there is one here.
    EXPECT_EQ(r.definitions[0].references[0].candidates, std::vector<std::string>{tree.sub});
    EXPECT_EQ(r.definitions[1].references[0].definition, 2u);
    EXPECT_TRUE(r.definitions[2].references.empty());
    // The reported search roots add the root's folder, top, after the roots that were given.
    EXPECT_EQ(r.search_roots, (std::vector<std::string>{tree.files.path("lib"), tree.files.path("top")}));

    ASSERT_EQ(r.instances.size(), 6u);
    // Instances come out depth-first, with each top occurrence followed by its children; a path
    // lists occurrence ids from the root down.
    const std::vector<Ids> paths = {{10}, {10, 20}, {10, 21}, {11}, {11, 20}, {11, 21}};
    // parent is an index into instances; top-level instances have none.
    const std::vector<std::optional<std::uint64_t>> parents = {std::nullopt, 0, 0, std::nullopt, 3, 3};
    // World placements compose the parent's with the local one: {10,20} is translation(100,0,0)
    // then translation(0,0,5), which gives (100,0,5).
    const std::vector<PlacementMatrix> worlds = {translation(100, 0, 0), translation(100, 0, 5),
                                                 translation(100, 0, 0), translation(0, 50, 0),
                                                 translation(0, 50, 5),  translation(0, 50, 0)};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(r.instance_path(i), paths[i]) << i;
        EXPECT_EQ(r.instances[i].parent, parents[i]) << i;
        EXPECT_EQ(r.instances[i].world_transform_mm, worlds[i]) << i;
        EXPECT_EQ(r.instances[i].resolution, InstanceResolution::resolved) << i;
    }
    EXPECT_EQ(r.structure_status, StructureStatus::resolved);
    EXPECT_TRUE(r.diagnostics.empty());
}

TEST(Resolution, JsonCarriesTheRecordsInTheirKeyOrder) {
    TwoLevels tree;
    auto result = tree.resolve(tree.root, tree.options());
    ASSERT_TRUE(result.ok());
    auto text = serialize_assembly_resolution(*result);
    ASSERT_TRUE(text.ok());
    const auto json = nlohmann::ordered_json::parse(*text);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    // ordered_json keeps the keys in the order they were written, so this checks the serializer's
    // order and not only the set of keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"api_version", "root", "definitions", "instances", "search_roots",
                                              "structure_status", "current_state", "complete", "diagnostics"}));
    // These values hold even for a fully resolved tree.
    EXPECT_EQ(json["current_state"], "unverified");
    EXPECT_EQ(json["complete"], false);
    EXPECT_EQ(json["structure_status"], "resolved");
    // document is the inspector's JSON, which for definition 1 is {"name":"sub"}.
    EXPECT_EQ(json["definitions"][1]["document"]["name"], "sub");
    // A resolved reference carries its one candidate, its definition index and a null detail.
    EXPECT_EQ(json["definitions"][0]["references"][0].dump(),
              nlohmann::ordered_json({{"reference_id", 1},
                                      {"saved_path", "C:\\Old\\Work\\SUB.iam"},
                                      {"status", "resolved"},
                                      {"candidates", {tree.sub}},
                                      {"definition", 1},
                                      {"detail", nullptr}})
                  .dump());
    // Instance 4 is {11,20}. Its parent is instance 3 ({11}), owner_definition 1 is sub, and
    // occurrence_index 0 is occurrence 20's position in sub's occurrence list.
    const auto& instance = json["instances"][4];
    EXPECT_EQ(instance["path"], nlohmann::ordered_json::parse("[11,20]"));
    EXPECT_EQ(instance["parent"], 3);
    EXPECT_EQ(instance["owner_definition"], 1);
    EXPECT_EQ(instance["occurrence_index"], 0);
    EXPECT_EQ(instance["name"], "occurrence 20");
    // The world translation (0,50,5) is top's (0,50,0) plus sub's local (0,0,5); the rows are
    // matrix rows, with the translation in the last column.
    EXPECT_EQ(instance["world_transform_mm"], nlohmann::ordered_json::parse("[[1,0,0,0],[0,1,0,50],[0,0,1,5],[0,0,0,1]]"));
    EXPECT_EQ(instance["local_transform_mm"], nlohmann::ordered_json::parse("[[1,0,0,0],[0,1,0,0],[0,0,1,5],[0,0,0,1]]"));
    EXPECT_TRUE(instance["visible"].is_null());
    EXPECT_EQ(json["instances"][0]["parent"], nullptr);
}

// One root referencing a file per case; each reference's status, detail and
// the word of the instance that places it.
TEST(Resolution, ReferenceOutcomes) {
    DocumentTree tree;
    LoadedDocument top = assembly(id_of(1));
    LoadedDocument drawing = part(id_of(6));
    // A drawing, which is not a part or an assembly.
    drawing.kind = inspect::DocumentKind::drawing;
    LoadedDocument unadmitted = part(id_of(7));
    // A part whose identity is not admitted.
    unadmitted.identity_admitted = false;
    LoadedDocument anonymous = part(id_of(8));
    // A part that carries no document id at all.
    anonymous.document_id.reset();
    tree.put("r/good.ipt", "good", part(id_of(2)));
    tree.put("r/Twin.ipt", "twin1", part(id_of(3)));
    // Twin.ipt and TWIN.ipt differ only in case, so a match on twin.ipt that ignores case finds
    // both.
    tree.put("r/TWIN.ipt", "twin2", part(id_of(3)));
    tree.put("r/other.ipt", "other", part(id_of(4)));
    tree.put("r/zero.ipt", "zero", part(id_of(5)));
    tree.put("r/sheet.idw", "sheet", drawing);
    tree.put("r/odd.ipt", "odd", unadmitted);
    tree.put("r/anon.ipt", "anon", anonymous);
    // The inspector rejects this file because no document is registered under that name.
    tree.put("r/broken.ipt", "nothing-registered");
    // A FIFO with a part's name is not a regular file and is not taken as a candidate, so its
    // reference is missing.
    tree.files.fifo("r/pipe.ipt");
    struct Case {
        std::string saved;
        std::string saved_id;
        std::string_view status;
        std::optional<std::string> detail;
    };
    const std::vector<Case> cases = {
        {"good.ipt", id_of(2), "resolved", std::nullopt},
        {"absent.ipt", id_of(2), "missing", std::nullopt},
        {"twin.ipt", id_of(3), "ambiguous", std::nullopt},
        {"other.ipt", id_of(9), "identity_mismatch",
         fmt::format("expected {}, found Some(\"{}\")", id_of(9), id_of(4))},
        {"zero.ipt", std::string(kZeroId), "identity_unverified", std::nullopt},
        {"anon.ipt", id_of(8), "identity_unverified", std::nullopt},
        {"sheet.idw", id_of(6), "unsupported_document", std::nullopt},
        {"odd.ipt", id_of(7), "unsupported_document", std::nullopt},
        {"broken.ipt", id_of(2), "unavailable", "unknown test document"},
        {"pipe.ipt", id_of(2), "missing", std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Reference i pairs with occurrence 100+i, so instance i places reference i and must share
        // its status and definition.
        top.references.push_back(reference(static_cast<std::uint32_t>(i), cases[i].saved, cases[i].saved_id));
        top.occurrences.push_back(occurrence(static_cast<std::uint32_t>(100 + i), static_cast<std::uint32_t>(i)));
    }
    const std::string root = tree.put("r/top.iam", "top", top);
    auto result = tree.resolve(root);
    ASSERT_TRUE(result.ok()) << result.error_text();
    const AssemblyResolution& r = *result;
    ASSERT_EQ(r.definitions[0].references.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ResolvedReference& ref = r.definitions[0].references[i];
        EXPECT_EQ(word(ref.status), cases[i].status) << cases[i].saved;
        EXPECT_EQ(ref.detail, cases[i].detail) << cases[i].saved;
        EXPECT_EQ(ref.definition.has_value(), cases[i].status == "resolved") << cases[i].saved;
        EXPECT_EQ(word(r.instances[i].resolution), cases[i].status) << cases[i].saved;
        EXPECT_EQ(r.instances[i].definition, ref.definition) << cases[i].saved;
    }
    // Both twins are listed in byte order: "TWIN" sorts before "Twin" because 'W' precedes 'w'.
    EXPECT_EQ(r.definitions[0].references[2].candidates,
              (std::vector<std::string>{tree.files.path("r/TWIN.ipt"), tree.files.path("r/Twin.ipt")}));
    // Documents loaded for references that did not resolve are definitions too.
    EXPECT_EQ(r.definitions.size(), 7u);
    // Any reference that falls short of resolved makes the structure partial.
    EXPECT_EQ(r.structure_status, StructureStatus::partial);
}

TEST(Resolution, CyclesResolveOnceAndAreCutInTheInstances) {
    DocumentTree tree;
    LoadedDocument a = assembly(id_of(1));
    // a references b and also itself.
    a.references = {reference(1, "b.iam", id_of(2)), reference(2, "a.iam", id_of(1))};
    a.occurrences = {occurrence(10, 1), occurrence(11, 2)};
    LoadedDocument b = assembly(id_of(2));
    // "A.IAM" matches a.iam regardless of case and resolves back to definition 0 without loading a
    // again.
    b.references = {reference(1, "A.IAM", id_of(1))};
    b.occurrences = {occurrence(20, 1)};
    const std::string root = tree.put("r/a.iam", "a", a);
    tree.put("r/b.iam", "b", b);
    auto result = tree.resolve(root);
    ASSERT_TRUE(result.ok()) << result.error_text();
    const AssemblyResolution& r = *result;
    ASSERT_EQ(r.definitions.size(), 2u);
    EXPECT_EQ(reference_words(r.definitions[0]), (std::vector<std::string_view>{"resolved", "resolved"}));
    EXPECT_EQ(reference_words(r.definitions[1]), std::vector<std::string_view>{"resolved"});
    EXPECT_EQ(r.definitions[1].references[0].definition, 0u);
    // Each file is inspected once, although a is reached three times.
    EXPECT_EQ(tree.inspected.size(), 2u);
    // a places b (which places a: cut) and a itself (cut).
    EXPECT_EQ(instance_words(r), (std::vector<std::string_view>{"resolved", "cycle", "cycle"}));
    // Instance 1 is a placed inside b, under its own ancestor a, so it is cut and not expanded.
    EXPECT_EQ(r.instance_path(1), (Ids{10, 20}));
    // Occurrence 11 places a directly inside a.
    EXPECT_EQ(r.instance_path(2), Ids{11});
    EXPECT_EQ(r.structure_status, StructureStatus::partial);
}

TEST(Resolution, DefinitionsAreSharedByContentAndSplitByAssemblyFolder) {
    DocumentTree tree;
    LoadedDocument top = assembly(id_of(1));
    // References 1 and 3 name the same path.
    top.references = {reference(1, "x/bolt.ipt", id_of(2)), reference(2, "y/bolt.ipt", id_of(2)),
                      reference(3, "x/bolt.ipt", id_of(2)), reference(4, "x/sub.iam", id_of(3)),
                      reference(5, "y/sub.iam", id_of(3))};
    const std::string root = tree.put("r/top.iam", "top", top);
    const std::string bolt_x = tree.put("r/x/bolt.ipt", "bolt", part(id_of(2)));
    // Writing "doc:bolt" again gives y/bolt.ipt the same bytes, and so the same SHA-256, as
    // x/bolt.ipt.
    const std::string bolt_y = tree.put("r/y/bolt.ipt", "bolt");
    tree.put("r/x/sub.iam", "sub", assembly(id_of(3)));
    tree.put("r/y/sub.iam", "sub");
    auto result = tree.resolve(root);
    ASSERT_TRUE(result.ok()) << result.error_text();
    const auto& refs = result->definitions[0].references;
    ASSERT_EQ(result->definitions.size(), 4u);
    // Parts with the same content share one definition, which records both paths.
    EXPECT_EQ(result->definitions[1].source_paths, (std::vector<std::string>{bolt_x, bolt_y}));
    EXPECT_EQ(refs[0].definition, 1u);
    EXPECT_EQ(refs[1].definition, 1u);
    EXPECT_EQ(refs[2].definition, 1u);
    EXPECT_EQ(refs[3].definition, 2u);
    EXPECT_EQ(refs[4].definition, 3u);
    // The two sub assemblies have identical bytes but sit in different folders, so they get
    // distinct keys and become definitions 2 and 3.
    EXPECT_NE(result->definitions[2].key, result->definitions[3].key);
    // The five inspections are top, both bolts and both subs; reference 3 repeats reference 1's
    // path and is not inspected again.
    EXPECT_EQ(tree.inspected.size(), 5u);  // each distinct path once
}

// A thread swaps the found part for a link to a document outside the roots
// and back, racing the resolver between its search and its open, as another
// process could. Whichever moment each call meets, the reference is resolved
// from the part, missing, or unavailable as a moved file; the document
// outside is never opened.
TEST(Resolution, FileSwappedForALinkIsNeverOpenedOutsideTheRoots) {
    DocumentTree tree;
    LoadedDocument top = assembly(id_of(1));
    top.references = {reference(1, "Plate.ipt", id_of(2))};
    top.occurrences = {occurrence(10, 1)};
    const std::string root = tree.put("r/top.iam", "top", top);
    const std::string plate = tree.put("r/Plate.ipt", "plate", part(id_of(2)));
    // outside/Plate.ipt lies outside r, the only search root, which is the root's folder.
    const std::string outside = tree.put("outside/Plate.ipt", "secret", part(id_of(2)));
    // The staged file holds the same bytes as r/Plate.ipt, so swapping it in keeps the content
    // "plate".
    const std::string staged_file = tree.put("stage/plate.ipt", "plate");
    const std::string next_file = tree.files.path("stage/plate.next");
    const std::string next_link = tree.files.path("stage/link.next");
    // OpenWatch counts the opens of the outside file.
    testkit::OpenWatch watch(outside);

    std::jthread swapper([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // Each swap builds the new entry under a spare name and renames it over Plate.ipt, so
            // the name always exists and switches atomically between a symlink to outside and a
            // hard link to the staged file. The rename frees the spare name, so the next symlink
            // or link can succeed.
            if (::symlink(outside.c_str(), next_link.c_str()) == 0) ::rename(next_link.c_str(), plate.c_str());
            if (::link(staged_file.c_str(), next_file.c_str()) == 0) ::rename(next_file.c_str(), plate.c_str());
        }
    });
    std::map<std::string, int> outcomes;
    // Many calls give the swaps room to land between the resolver's search and its open.
    for (int call = 0; call < 1000; ++call) {
        auto result = tree.resolve(root);
        ASSERT_TRUE(result.ok()) << result.error_text();
        const ResolvedReference& ref = result->definitions[0].references.at(0);
        // The detail is empty for resolved and missing, hence the trailing space in those expected
        // outcomes.
        const std::string outcome = fmt::format("{} {}", word(ref.status), ref.detail.value_or(""));
        ++outcomes[outcome];
        if (ref.definition) {
            // A resolved reference must hold the plate content, never the outside document
            // "secret".
            EXPECT_EQ(result->definitions[*ref.definition].document.json, R"({"name":"plate"})");
        }
    }
    // Stops the swapper before the final checks, so the file no longer changes.
    swapper.request_stop();
    swapper.join();

    // The outcomes may vary from run to run; only these three are allowed, and the outside file is
    // never opened.
    EXPECT_EQ(watch.opens(), 0);
    for (const auto& [outcome, count] : outcomes)
        EXPECT_TRUE(outcome == "resolved " || outcome == "missing " ||
                    outcome == "unavailable file moved while it was opened")
            << outcome << " (" << count << " calls)";
}

TEST(Resolution, RootAndOptionFailuresEndTheCall) {
    DocumentTree tree;
    const std::string root = tree.put("r/top.iam", "top", assembly(id_of(1)));
    const std::string plate = tree.put("r/plate.ipt", "plate", part(id_of(2)));
    const std::string pipe = tree.files.fifo("r/pipe.iam");
    const std::string file_root = tree.files.file("r/not-a-folder");
    struct Case {
        std::string path;
        ResolveOptions options;
        std::string error;
    };
    ResolveOptions roots257;
    // 257 search roots, one more than the 256 that at_limits shows passing.
    roots257.search_roots.assign(257, tree.files.path("r"));
    ResolveOptions depth129, instances, documents4097, file_as_root, absent_root;
    // Each of these options is one past its hard limit: depth 128, instances 1000000 and documents
    // 4096 are the caps.
    depth129.max_depth = 129;
    instances.max_instances = 1000001;
    documents4097.max_documents = 4097;
    file_as_root.search_roots = {file_root};
    absent_root.search_roots = {tree.files.path("nowhere")};
    const std::vector<Case> cases = {
        {root, roots257, "assembly resolver hard limit exceeded"},
        {root, depth129, "assembly resolver hard limit exceeded"},
        {root, instances, "assembly resolver hard limit exceeded"},
        {root, documents4097, "assembly resolver hard limit exceeded"},
        {tree.files.path("r/absent.iam"), {}, "No such file or directory (os error 2)"},
        {root, file_as_root, "search root is not a directory"},
        {root, absent_root, "No such file or directory (os error 2)"},
        {plate, {}, "root document is not an IAM assembly"},
        {pipe, {}, "not a regular file"},
        {"/", {}, "root has no parent"},
    };
    for (const Case& c : cases) {
        auto result = tree.resolve(c.path, c.options);
        ASSERT_FALSE(result.ok()) << c.error;
        EXPECT_EQ(result.error_text(), c.error);
    }
    Limits limits = Limits::hard();
    limits.max_candidates = 257;
    // max_candidates is capped in Limits rather than in ResolveOptions, and its error text names
    // the cap of 256.
    EXPECT_EQ(tree.resolve(root, {}, limits).error_text(), "max_candidates exceeds hard limit 256");

    ResolveOptions at_limits;
    at_limits.search_roots.assign(256, tree.files.path("r"));
    at_limits.max_depth = 128;
    at_limits.max_instances = 1000000;
    at_limits.max_documents = 4096;
    // The total-byte and directory-entry budgets accept UINT64_MAX, so they have no lower hard
    // cap.
    at_limits.max_total_file_bytes = UINT64_MAX;
    at_limits.max_directory_entries = UINT64_MAX;
    auto passed = tree.resolve(root, at_limits);
    ASSERT_TRUE(passed.ok()) << passed.error_text();
    // The 256 copies of r and the root's own folder, also r, collapse into one reported search
    // root.
    EXPECT_EQ(passed->search_roots, std::vector<std::string>{tree.files.path("r")});
}

}  // namespace
}  // namespace plenwick::assembly
