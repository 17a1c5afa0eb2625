// The resolver over built documents: the real inspection of every loaded
// file, so that reference ids, document ids and placements come from the
// documents' own streams and records.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "assembly/resolution.hpp"
#include "base/bytes.hpp"
#include "support/assembly_tree.hpp"
#include "support/document_builder.hpp"
#include "support/folder_tree.hpp"

namespace plenwick::assembly {
namespace {

using testkit::FolderTree;
using namespace testkit::assembly;

// Fixed document ids. kTop and kSub are the two assemblies' own ids and kPlate is the part's.
// kOther is an id that no built document carries, so a reference saved with it cannot match.
constexpr std::string_view kTop = "11111111-1111-4111-8111-111111111111";
constexpr std::string_view kSub = "22222222-2222-4222-8222-222222222222";
constexpr std::string_view kPlate = "33333333-3333-4333-8333-333333333333";
constexpr std::string_view kOther = "44444444-4444-4444-8444-444444444444";

// Builds an identity matrix with only the translation column, entries (0,3), (1,3) and (2,3), set.
// The comma operator chains the three assignments into one statement.
PlacementMatrix shifted(double x, double y, double z) {
    PlacementMatrix m = PlacementMatrix::identity();
    m.at(0, 3) = x, m.at(1, 3) = y, m.at(2, 3) = z;
    return m;
}

// Writes the bytes at the relative path inside the tree and returns the string that
// FolderTree::file gives back. BuiltTree keeps the one for the top file as the root it hands to
// the resolver.
std::string put(FolderTree& tree, std::string_view relative, const Bytes& bytes) {
    return tree.file(relative, as_chars(bytes));
}

// top/Top.iam places sub (found by name in the root lib/asm) twice;
// lib/asm/Sub.iam places the plate (saved relative to it) once.
struct BuiltTree {
    FolderTree files;
    std::string root;
    // The top's reference holds an absolute path from elsewhere, whose file name differs from
    // Sub.iam only in case. The sub's reference is relative to its own folder and lands in
    // lib/Parts, where the file is written as plate.ipt. Each reference's trailing number (1 or 5)
    // reappears as the second field of the placements that use it. plate_id_saved is the id the
    // sub records for the plate, so a test can make it disagree with the plate's own id.
    BuiltTree(std::string_view plate_id_saved, const Bytes& plate) {
        TreeDocument top{true, std::string(kTop), {{u"C:\\Users\\x\\Work\\SUB.IAM", std::string(kSub), 1}},
                         {{10, 1, shifted(1, 0, 0)}, {11, 1, shifted(0, 2, 0)}}};
        TreeDocument sub{true, std::string(kSub), {{u"..\\Parts\\Plate.ipt", std::string(plate_id_saved), 5}},
                         {{20, 5, shifted(0, 0, 3)}}};
        root = put(files, "top/Top.iam", build_tree_document(top));
        put(files, "lib/asm/Sub.iam", build_tree_document(sub));
        put(files, "lib/Parts/plate.ipt", plate);
    }
    // Searches lib and lib/asm. The top's saved folder is not in the tree, so its reference can
    // only be found in these roots.
    Result<AssemblyResolution> resolve() {
        ResolveOptions options;
        options.search_roots = {files.path("lib"), files.path("lib/asm")};
        return resolve_assembly_on_disk(root, Limits::hard(), options);
    }
};

TEST(ResolveOnDisk, BuiltTreeResolvesEndToEnd) {
    // The plate is built with false as its first field and carries kPlate, so the id the sub saved
    // matches it.
    BuiltTree tree(kPlate, build_tree_document({false, std::string(kPlate), {}, {}}));
    auto result = tree.resolve();
    ASSERT_TRUE(result.ok()) << result.error_text();
    const AssemblyResolution& r = *result;
    ASSERT_EQ(r.definitions.size(), 3u);
    // Every definition's document must be decoded and every reference it holds must be resolved.
    // The JSON is printed on failure.
    for (const ResolvedDefinition& d : r.definitions) {
        EXPECT_TRUE(d.document.decoded_subset) << d.path << " " << d.document.json;
        for (const ResolvedReference& ref : d.references) EXPECT_EQ(ref.status, ReferenceStatus::resolved) << d.path;
    }
    EXPECT_EQ(r.definitions[2].path, tree.files.path("lib/Parts/plate.ipt"));
    // Two placements of the sub, each holding one plate, give four instances in depth-first order:
    // sub via 10, its plate, sub via 11, its plate.
    ASSERT_EQ(r.instances.size(), 4u);
    // Stored in centimetres, reported in millimetres.
    EXPECT_EQ(r.instances[1].world_transform_mm, shifted(10, 0, 30));
    // Instance 3 goes through placement 11: (0,2,0) plus (0,0,3) is (0,2,3), which scales to
    // (0,20,30).
    EXPECT_EQ(r.instances[3].world_transform_mm, shifted(0, 20, 30));
    // The path lists occurrence ids from the top down: placement 11 in the top, then placement 20
    // in the sub.
    EXPECT_EQ(r.instance_path(3), (std::vector<std::uint32_t>{11, 20}));
    EXPECT_EQ(r.structure_status, StructureStatus::resolved);

    auto text = serialize_assembly_resolution(r);
    ASSERT_TRUE(text.ok());
    const auto json = nlohmann::json::parse(*text);
    EXPECT_EQ(json["definitions"][2]["document"]["ufrx"]["status"], "identity_only");
    EXPECT_EQ(json["definitions"][1]["document"]["source_id"], tree.files.path("lib/asm/Sub.iam"));
    EXPECT_EQ(json["instances"][1]["name"], "Item:20");
    // The top definition's key holds its document id between colons.
    EXPECT_TRUE(json["definitions"][0]["key"].get<std::string>().find(":" + std::string(kTop) + ":") !=
                std::string::npos);
}

TEST(ResolveOnDisk, IdentityAndKindOfTheFoundDocumentAreChecked) {
    // saved_id is what the sub records for the plate, status is the expected status word, and
    // detail is the expected detail text or nullopt.
    struct Case {
        std::string_view saved_id;
        Bytes plate;
        std::string_view status;
        std::optional<std::string> detail;
    };
    // A drawing-kind document built from an otherwise default layout.
    testkit::DocumentLayout drawing;
    drawing.kind = testkit::DocumentKind::drawing;
    const std::vector<Case> cases = {
        {kOther, build_tree_document({false, std::string(kPlate), {}, {}}), "identity_mismatch",
         "expected " + std::string(kOther) + ", found Some(\"" + std::string(kPlate) + "\")"},
        {"00000000-0000-0000-0000-000000000000", build_tree_document({false, std::string(kPlate), {}, {}}),
         "identity_unverified", std::nullopt},
        // A drawing carries no identity the reference could be checked against.
        {kPlate, testkit::build_document(drawing), "identity_unverified", std::nullopt},
        {kPlate, Bytes(512, 0x41), "unavailable", "CFB: not a compound file (bad signature)"},
    };
    // In every case the sub's single reference to the plate fails. It names no definition, the
    // whole structure drops to partial, and the plate instance under the first sub placement
    // (instance 1) carries the same status word.
    for (const Case& c : cases) {
        BuiltTree tree(c.saved_id, c.plate);
        auto result = tree.resolve();
        ASSERT_TRUE(result.ok()) << result.error_text();
        const ResolvedReference& ref = result->definitions[1].references.at(0);
        EXPECT_EQ(word(ref.status), c.status) << c.status;
        EXPECT_EQ(ref.detail, c.detail) << c.status;
        EXPECT_EQ(ref.definition, std::nullopt);
        EXPECT_EQ(result->structure_status, StructureStatus::partial);
        EXPECT_EQ(word(result->instances.at(1).resolution), c.status);
    }
}

}  // namespace
}  // namespace plenwick::assembly
