/*
 * Tests the writer for assemblies of fixed parts stage by stage: name and part-filename checks,
 * acceptance of part documents by their UFRx identity, and parsing of the JSON specification. It
 * then covers building an outline one occurrence at a time, turning it into a plan with freshly
 * drawn GUIDs, the plan checks, the report and profile JSON forms, and the inspection that
 * compares a written document with its plan. Last comes encode_fixed_assembly_document, which runs
 * these stages in order. GUIDs come from a counting source so plans repeat exactly, and outcomes
 * are compared as "ok" or exact error texts, mostly named constants.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <set>
#include <limits>
#include <regex>

#include "assembly/assembly_inspection.hpp"
#include "base/guid.hpp"
#include "base/limits.hpp"
#include "part_ids.hpp"
#include "support/assembly_builder.hpp"
#include "support/document_builder.hpp"
#include "support/ufrx_builder.hpp"
#include "write/assembly/assembly_plan.hpp"
#include "write/assembly/assembly_profile.hpp"
#include "write/assembly/assembly_spec.hpp"
#include "write/assembly/fixed_assembly_writer.hpp"
#include "write/assembly/part_input.hpp"

namespace plenwick::write {
namespace {

// Turns a Status or Result into "ok" or its error text, so cases can list success and failure in
// one string column.
std::string outcome(const Status& s) { return s ? "ok" : s.error_text(); }
template <class T>
std::string outcome(const Result<T>& r) {
    return r ? "ok" : r.error_text();
}

// ---- names ------------------------------------------------------------------

TEST(IamName, LengthAndControlCharacters) {
    const std::string bad(kIamNameInvalid);
    std::string astral;
    for (int i = 0; i < 128; ++i) astral += "\xF0\x9F\x94\xA9";  // U+1F529, two UTF-16 units
    std::string astral_127;
    for (int i = 0; i < 127; ++i) astral_127 += "\xF0\x9F\x94\xA9";
    // Names are limited to 255 UTF-16 units, not bytes or code points: 128 characters of two units
    // each make 256 and fail, while 127 of them plus "a" make 255 and pass. Empty names, C0
    // controls, DEL, the C1 range up to U+009F and an embedded NUL fail, while U+00A0 is allowed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string(255, 'a'), "ok"},
        {std::string(256, 'a'), bad},
        {astral, bad},
        {astral_127 + "a", "ok"},
        {"", bad},
        {"a\tb", bad},
        {"a\x7f", bad},
        {"a\xC2\x85", bad},  // U+0085
        {"a\xC2\x9F", bad},  // U+009F
        {"a\xC2\xA0", "ok"},  // U+00A0
        {std::string("a\0b", 3), bad},
        {"Bolt:1", "ok"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(outcome(check_iam_name(name)), expected) << name;
}

TEST(PartFilename, PortableAndAmbiguousNames) {
    const std::string portable(kPartPathNotPortable);
    const std::string ambiguous(kPartPathAmbiguous);
    // A name may reach 240 characters (236 plus ".ipt"), and the extension may be in any case. A
    // trailing blank, ':', backslash, '*', control characters, C1 characters and the empty name
    // are not portable. Device names such as con, com1 or nul before any extension, including
    // forms with superscript digits, are ambiguous, but com0, con1 and conx are not. "..", a
    // leading slash, a segment ending in a dot or blank, and an empty segment are ambiguous, while
    // "dir/part.ipt" passes this check.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"part.ipt", "ok"},
        {"part.IPT", "ok"},
        {"part.Ipt", "ok"},
        {".ipt", "ok"},
        {"com0.ipt", "ok"},
        {"con1.ipt", "ok"},
        {"conx.ipt", "ok"},
        {"dir/part.ipt", "ok"},
        {std::string(236, 'a') + ".ipt", "ok"},
        {std::string(237, 'a') + ".ipt", portable},
        {"part.ipx", portable},
        {"part.ipt ", portable},
        {"a:b.ipt", portable},
        {"a\\b.ipt", portable},
        {"a*b.ipt", portable},
        {"a\x01.ipt", portable},
        {"a\xC2\x80.ipt", portable},
        {"", portable},
        {"con.ipt", ambiguous},
        {"Com1.ipt", ambiguous},
        {"NUL.part.ipt", ambiguous},
        {"lpt\xC2\xB3.ipt", ambiguous},
        {"com\xC2\xB9.ipt", ambiguous},
        {"../part.ipt", ambiguous},
        {"/part.ipt", ambiguous},
        {"dir./part.ipt", ambiguous},
        {"dir /part.ipt", ambiguous},
        {"a//part.ipt", ambiguous},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(outcome(check_part_filename(name)), expected) << name;
}

TEST(PartInput, SameFolderAndSizeComeBeforeTheDocument) {
    const Bytes one{0};
    // The folder is refused before the one-byte document is judged, and "con.ipt" with no bytes
    // reports the ambiguous name rather than the size. So the path checks come first and the size
    // check comes before the document is read.
    EXPECT_EQ(outcome(prepare_part_input("dir/part.ipt", one)), kPartPathFolder);
    EXPECT_EQ(outcome(prepare_part_input("part.ipt", {})), kPartBytesOutsideLimit);
    EXPECT_EQ(outcome(prepare_part_input("con.ipt", {})), kPartPathAmbiguous);
}

// ---- part input refusals ----------------------------------------------------

Bytes part_with_identity(const GuidBytes& document, const GuidBytes& revision) {
    // Builds a part document whose only extra stream is a UFRx carrying the given document and
    // revision GUIDs.
    auto ufrx = testkit::ufrx::part_ufrx();
    ufrx.document_id = document;
    ufrx.database_revision_id = revision;
    auto layout = testkit::assembly::part_with_ufrx();
    layout.extra_streams.clear();
    layout.extra_streams.emplace_back("/UFRxDoc", testkit::ufrx::build_ufrx(ufrx));
    return testkit::build_document(layout);
}

// Dereferences the parse result unchecked, so the text must be a valid GUID.
GuidBytes guid_of(std::string_view text) { return *parse_guid(text); }

TEST(PartInput, RefusesDocumentsTheWriterDidNotWrite) {
    const GuidBytes a = guid_of("1b4e28ba-2fa1-41d2-883f-0016d3cca427");
    const GuidBytes b = guid_of("6fa459ea-ee8a-4ca4-894e-db77e160355e");
    const GuidBytes nil{};
    auto assembly_doc = testkit::assembly::build_assembly(testkit::assembly::placed_assembly(2));
    // An assembly document fails on its identity profile, and a nil GUID in either slot fails as
    // nil. Even with two valid GUIDs the document is outside the writer profile.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {std::string(kPartIdentityProfile), assembly_doc},
        {std::string(kPartIdentityNil), part_with_identity(nil, a)},
        {std::string(kPartIdentityNil), part_with_identity(a, nil)},
        {std::string(kPartOutsideProfile), part_with_identity(a, b)},  // revision differs from document
        {std::string(kPartOutsideProfile), part_with_identity(a, a)},  // no solid, no segments of the writer
    };
    for (const auto& [expected, bytes] : cases) EXPECT_EQ(outcome(prepare_part_input("part.ipt", bytes)), expected);
}

TEST(PartInput, AcceptedIdentityIsCanonicalText) {
    const GuidBytes a = guid_of("1b4e28ba-2fa1-41d2-883f-0016d3cca427");
    const Bytes doc = part_with_identity(a, a);
    // check_part_input accepts this kind of document, which prepare_part_input refuses in the
    // previous test as outside the profile, so that refusal comes from prepare_part_input. The
    // identity comes back lowercase, the revision equals the document id, bytes is the document
    // size, sha256 is 64 characters, and bounds_cm stays empty.
    auto part = check_part_input("Bracket.IPT", doc);
    ASSERT_TRUE(part) << part.error_text();
    EXPECT_EQ(part->relative_path, "Bracket.IPT");
    EXPECT_EQ(part->document_id, "1b4e28ba-2fa1-41d2-883f-0016d3cca427");
    EXPECT_EQ(part->database_revision_id, part->document_id);
    EXPECT_EQ(part->bytes, doc.size());
    EXPECT_EQ(part->sha256.size(), 64u);
    EXPECT_FALSE(part->bounds_cm);
}

TEST(PartInput, ReaderFailuresPassThroughUnchanged) {
    const Bytes junk(600, 0x5A);
    // For unreadable bytes, the inspector's own error text under the context "assembly-part-input"
    // is passed on unchanged.
    auto direct = assembly::inspect_assembly_document(junk, "assembly-part-input", Limits::hard());
    ASSERT_FALSE(direct);
    EXPECT_EQ(outcome(prepare_part_input("part.ipt", junk)), direct.error_text());
}

TEST(PartInput, IdentityTexts) {
    // Missing, nil and malformed texts each have their own error, and accepted text is returned in
    // lowercase.
    EXPECT_EQ(outcome(parse_part_identity(std::nullopt)), kPartIdentityMissing);
    EXPECT_EQ(outcome(parse_part_identity("00000000-0000-0000-0000-000000000000")), kPartIdentityNil);
    EXPECT_EQ(outcome(parse_part_identity("not a guid")), kInvalidGuidText);
    auto upper = parse_part_identity("1B4E28BA-2FA1-41D2-883F-0016D3CCA427");
    ASSERT_TRUE(upper);
    EXPECT_EQ(*upper, "1b4e28ba-2fa1-41d2-883f-0016d3cca427");
}

// ---- specification ------------------------------------------------------------

std::string spec_message(std::string_view text) {
    // The parser appends " at line N column M" to its errors. This helper asserts that the suffix
    // is present and strips it, so cases compare only the message. The regex is static so it is
    // built once.
    auto result = parse_assembly_spec(text);
    if (result) return "parsed";
    static const std::regex suffix(" at line [0-9]+ column [0-9]+$");
    const std::string& full = result.error_text();
    EXPECT_TRUE(std::regex_search(full, suffix)) << full;
    return std::regex_replace(full, suffix, "");
}

TEST(AssemblySpec, ObjectAndArrayFormsReadAlike) {
    // The object form takes its fields in any order. The array form takes them by position (name,
    // part number, then occurrences as [part, name] pairs), and surrounding whitespace is ignored.
    const std::vector<std::string> forms = {
        R"({"name":"A","part_number":"P","occurrences":[{"part":0,"name":"Bolt:1"}]})",
        R"({"occurrences":[{"name":"Bolt:1","part":0}],"part_number":"P","name":"A"})",
        R"(["A","P",[[0,"Bolt:1"]]])",
        " \t\r\n[\"A\",\"P\",[[0,\"Bolt:1\"]]] \n",
    };
    for (const std::string& text : forms) {
        auto spec = parse_assembly_spec(text);
        ASSERT_TRUE(spec) << text << ": " << spec.error_text();
        EXPECT_EQ(spec->name, "A");
        EXPECT_EQ(spec->part_number, "P");
        ASSERT_EQ(spec->occurrences.size(), 1u);
        EXPECT_EQ(spec->occurrences[0].part, 0u);
        EXPECT_EQ(spec->occurrences[0].name, "Bolt:1");
    }
}

TEST(AssemblySpec, ReadingFailures) {
    // The part index must be a whole, non-negative integer that fits in 64 bits:
    // 18446744073709551615 parses, while one more is read as floating point and refused as a type
    // error. Unknown, duplicate and missing fields, wrong tuple lengths and any text after the
    // value are refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"name":"A","part_number":"P","occurrences":[],"x":1})",
         "unknown field `x`, expected one of `name`, `part_number`, `occurrences`"},
        {R"({"name":"A","part_number":"P","occurrences":[{"Part":0,"name":"n"}]})",
         "unknown field `Part`, expected `part` or `name`"},
        {R"({"name":"A","name":"B","part_number":"P","occurrences":[]})", "duplicate field `name`"},
        {R"({"name":"A","part_number":"P"})", "missing field `occurrences`"},
        {R"(["A","P"])", "invalid length 2, expected struct Spec with 3 elements"},
        {R"(["A","P",[[0]]])", "invalid length 1, expected struct Occurrence with 2 elements"},
        {R"(["A","P",[],4])", "trailing characters"},
        {R"(["A","P",[[-1,"n"]]])", "invalid value: integer `-1`, expected usize"},
        {R"(["A","P",[[1.5,"n"]]])", "invalid type: floating point `1.5`, expected usize"},
        {R"(["A","P",[["0","n"]]])", "invalid type: string \"0\", expected usize"},
        {R"(["A","P",[[18446744073709551616,"n"]]])", "invalid type: floating point `1.8446744073709552e19`, expected usize"},
        {R"(["A",7,[]])", "invalid type: integer `7`, expected a string"},
        {R"("A")", "invalid type: string \"A\", expected struct Spec"},
        {R"(["A","P",[7]])", "invalid type: integer `7`, expected struct Occurrence"},
        {R"({"name":"A","part_number":"P","occurrences":[]} {})", "trailing characters"},
        {R"(["A","P",[[18446744073709551615,"n"]]])", "parsed"},
        {R"(["A","P",[]])", "parsed"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(spec_message(text), expected) << text;
    // The reader enters only the containers the record shapes allow; deeper nesting is a type error.
    std::string deep = R"(["A","P",)" + std::string(130, '[');
    // The first of the 130 brackets opens the occurrence list and the second an occurrence tuple.
    // The third stands where the part index is expected, so the error comes at the third bracket
    // however many follow.
    EXPECT_EQ(spec_message(deep), "invalid type: sequence, expected usize");
}

// ---- outline and plan -----------------------------------------------------------

AuthoredPart part_named(std::string path, std::string id, std::string digest = std::string(64, 'a')) {
    // Builds a part whose document and revision ids match, with 100 bytes, the given digest and a
    // unit bounding box, so tests vary only path, id and digest.
    AuthoredPart p;
    p.relative_path = std::move(path);
    p.document_id = id;
    p.database_revision_id = std::move(id);
    p.bytes = 100;
    p.sha256 = std::move(digest);
    p.display_name = "Part";
    p.bounds_cm = std::array<double, 6>{0, 0, 0, 1, 1, 1};
    return p;
}

// GUIDs 1, 2, 3 ... in stored order, each drawn once.
GuidSource counting_source() {
    // The counter sits behind a shared_ptr, so every copy of the returned function advances the
    // same count. Each call of counting_source starts again from 1, and since byte 15 is a u8, the
    // 256th draw wraps to 0.
    auto n = std::make_shared<std::uint8_t>(0);
    return [n]() -> Result<GuidBytes> {
        GuidBytes g{};
        g[0] = 0xAB;  // hex letters, so that case matters
        g[15] = ++*n;
        g[7] = 0x40;
        return g;
    };
}

// Adds the occurrences in order and expects each one to succeed. EXPECT is used because this
// function returns a value.
AssemblyOutline outline_of(std::vector<std::pair<AuthoredPart, std::string>> entries) {
    auto outline = new_assembly_plan("Assembly");
    EXPECT_TRUE(outline);
    for (auto& [part, name] : entries) EXPECT_EQ(outcome(add_plan_occurrence(*outline, part, name)), "ok");
    return *outline;
}

AssemblyPlan plan_of(std::vector<std::pair<AuthoredPart, std::string>> entries) {
    // Draws from a new counting source each time, so equal inputs give plans with equal GUIDs.
    auto plan = assign_segment_roles(outline_of(std::move(entries)), counting_source());
    EXPECT_TRUE(plan);
    return *plan;
}

TEST(AssemblyOutline, OccurrenceRefusals) {
    struct Case {
        std::vector<std::pair<AuthoredPart, std::string>> earlier;
        AuthoredPart part;
        std::string name;
        std::string expected;
    };
    // Occurrence names are compared without regard to case. The same path in another case with a
    // different id, or the same path and id with another digest, is a filename conflict. The same
    // id with another digest under another path is an identity conflict. Reusing the same part, or
    // the same id and digest under a new path, is allowed.
    const std::vector<Case> cases = {
        {{{part_named("a.ipt", kIdA), "Bolt"}}, part_named("a.ipt", kIdA), "bolt", std::string(kIamOccurrenceNames)},
        {{{part_named("A.ipt", kIdA), "One"}}, part_named("a.ipt", kIdB), "Two", std::string(kConflictingFilenames)},
        {{{part_named("a.ipt", kIdA), "One"}}, part_named("a.ipt", kIdA, std::string(64, 'b')), "Two",
         std::string(kConflictingFilenames)},
        {{{part_named("a.ipt", kIdA), "One"}}, part_named("b.ipt", kIdA, std::string(64, 'b')), "Two",
         std::string(kConflictingIdentity)},
        {{{part_named("a.ipt", kIdA), "One"}}, part_named("a.ipt", kIdA), "Two", "ok"},
        {{{part_named("a.ipt", kIdA), "One"}}, part_named("b.ipt", kIdA), "Two", "ok"},
        {{}, part_named("a.ipt", kIdA), "", std::string(kIamNameInvalid)},
    };
    for (const Case& c : cases) {
        AssemblyOutline outline = outline_of(c.earlier);
        EXPECT_EQ(outcome(add_plan_occurrence(outline, c.part, c.name)), c.expected) << c.name;
    }
    // Thirty-two occurrences are accepted, and the thirty-third is refused with the
    // occurrence-name error.
    AssemblyOutline full = outline_of({});
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(outcome(add_plan_occurrence(full, part_named("a.ipt", kIdA), "n" + std::to_string(i))), "ok");
    EXPECT_EQ(outcome(add_plan_occurrence(full, part_named("a.ipt", kIdA), "n32")), kIamOccurrenceNames);
}

TEST(AssemblyOutline, NamesAreChecked) {
    EXPECT_EQ(outcome(new_assembly_plan("")), kIamNameInvalid);
    auto outline = new_assembly_plan("Assembly");
    ASSERT_TRUE(outline);
    // A new outline takes its part number from the document name until set_plan_part_number
    // replaces it, and the new text is checked like a name.
    EXPECT_EQ(outline->part_number, "Assembly");
    EXPECT_EQ(outcome(set_plan_part_number(*outline, "a\nb")), kIamNameInvalid);
    EXPECT_EQ(outcome(set_plan_part_number(*outline, "P-100")), "ok");
    EXPECT_EQ(outline->part_number, "P-100");
}

TEST(AssemblyPlan, DefinitionsCollapseByPathAndIdentitiesAreFresh) {
    // "b.ipt" shares kIdA with "a.ipt" but gets its own definition: three occurrences give two
    // definitions with reference ids 1 and 2 in first-seen order, and the third occurrence reuses
    // 1.
    const AssemblyPlan plan = plan_of({{part_named("a.ipt", kIdA), "One"},
                                       {part_named("b.ipt", kIdA), "Two"},
                                       {part_named("a.ipt", kIdA), "Three"}});
    ASSERT_EQ(plan.definitions.size(), 2u);
    EXPECT_EQ(plan.definitions[0].reference_id, 1u);
    EXPECT_EQ(plan.definitions[1].part.relative_path, "b.ipt");
    std::vector<std::array<std::uint32_t, 2>> ids;
    for (const auto& o : plan.occurrences) ids.push_back({o.occurrence_id, o.reference_id});
    EXPECT_EQ(ids, (std::vector<std::array<std::uint32_t, 2>>{{1, 1}, {2, 2}, {3, 1}}));
    std::set<std::string> seen{plan.document_id, plan.creation_revision_id, kIdA};
    for (const auto& role : kIamSegmentRoles) seen.insert(std::string(role.reserved_context));
    for (const auto& s : plan.segments) seen.insert(s.id);
    // The set keeps only distinct values, so a drawn GUID that repeated the part's id, a reserved
    // context or another drawn GUID would bring the count below 19.
    EXPECT_EQ(seen.size(), 19u);
    EXPECT_TRUE(plan.native_qualified);
    EXPECT_EQ(outcome(check_fixed_assembly_plan(plan)), "ok");
}

TEST(AssemblyPlan, FreshGuidDrawsAgainOnARepeat) {
    std::set<std::string> used;
    const GuidSource source = counting_source();
    auto first = fresh_unique_guid(used, source);
    ASSERT_TRUE(first);
    // A source that gives the same GUID twice, then another.
    auto calls = std::make_shared<int>(0);
    GuidSource repeating = [calls, g = *parse_guid(*first)]() -> Result<GuidBytes> {
        GuidBytes out = g;
        if (++*calls > 2) out[0] ^= 0xFF;
        return out;
    };
    auto second = fresh_unique_guid(used, repeating);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    // Calls 1 and 2 return the GUID already in used. Three calls therefore show that it draws
    // again on each repeat, and that the first call recorded its GUID in used.
    EXPECT_EQ(*calls, 3);
}

TEST(AssemblyPlan, WriterChecksRefuseBrokenPlans) {
    using Edit = std::function<void(AssemblyPlan&)>;
    // The base plan has two definitions that share kIdA. The document id must be lowercase and
    // differ from the creation revision, the part ids and nil. Swapping segments breaks the role
    // order, and definitions sharing an id must share their digest. "A.IPT" collides with "a.ipt"
    // regardless of case, and "d/b.ipt" leaves the folder. Occurrences must stay grounded and
    // visible with an identity matrix: -0.0 compares equal to 0.0 and passes, NaN fails. Pointing
    // both occurrences at definition 1 leaves definition 2 unused.
    const std::vector<std::pair<Edit, std::string>> cases = {
        {[](AssemblyPlan& p) { p.document_name = ""; }, std::string(kIamNameInvalid)},
        {[](AssemblyPlan& p) { p.profile = "other"; }, std::string(kUnsupportedIamProfile)},
        {[](AssemblyPlan& p) { p.segments.pop_back(); }, std::string(kUnsupportedIamProfile)},
        {[](AssemblyPlan& p) { p.occurrences.clear(); }, std::string(kUnsupportedIamProfile)},
        {[](AssemblyPlan& p) {
             for (char& c : p.document_id) c = static_cast<char>(std::toupper(c));
         }, std::string(kInvalidIamIdentity)},
        {[](AssemblyPlan& p) { p.creation_revision_id = p.document_id; }, std::string(kInvalidIamIdentity)},
        {[](AssemblyPlan& p) { p.segments[0].id = kIdA; }, std::string(kInvalidIamIdentity)},
        {[](AssemblyPlan& p) { p.segments[1].id = "ae26ac7d-cd33-11d3-b589-00902707c6f2"; },
         std::string(kInvalidIamIdentity)},
        {[](AssemblyPlan& p) { p.document_id = "00000000-0000-0000-0000-000000000000"; },
         std::string(kInvalidIamIdentity)},
        {[](AssemblyPlan& p) { p.document_id = "{x}"; }, std::string(kInvalidGuidText)},
        {[](AssemblyPlan& p) { std::swap(p.segments[0], p.segments[2]); }, std::string(kInvalidSegmentRoles)},
        {[](AssemblyPlan& p) { p.definitions[1].part.sha256 = std::string(64, 'c'); },
         std::string(kConflictingIdentity)},
        {[](AssemblyPlan& p) { p.definitions[1].reference_id = 3; }, std::string(kDistinctDefinitions)},
        {[](AssemblyPlan& p) { p.definitions[1].part.bounds_cm.reset(); }, std::string(kDistinctDefinitions)},
        {[](AssemblyPlan& p) { p.definitions[1].part.relative_path = "A.IPT"; }, std::string(kDistinctDefinitions)},
        {[](AssemblyPlan& p) { p.definitions[1].part.relative_path = "d/b.ipt"; }, std::string(kDistinctDefinitions)},
        {[](AssemblyPlan& p) { p.occurrences[1].name = "ONE"; }, std::string(kIdentityOccurrencesOnly)},
        {[](AssemblyPlan& p) { p.occurrences[1].name = ""; }, std::string(kIamNameInvalid)},
        {[](AssemblyPlan& p) { p.occurrences[1].occurrence_id = 5; }, std::string(kIdentityOccurrencesOnly)},
        {[](AssemblyPlan& p) { p.occurrences[1].reference_id = 0; }, std::string(kIdentityOccurrencesOnly)},
        {[](AssemblyPlan& p) { p.occurrences[1].reference_id = 3; }, std::string(kIdentityOccurrencesOnly)},
        {[](AssemblyPlan& p) { p.occurrences[1].grounded = false; }, std::string(kIdentityOccurrencesOnly)},
        {[](AssemblyPlan& p) { p.occurrences[1].visible = false; }, std::string(kIdentityOccurrencesOnly)},
        {[](AssemblyPlan& p) { p.occurrences[1].matrix_mm[0][3] = 5.0; }, std::string(kIdentityOccurrencesOnly)},
        {[](AssemblyPlan& p) {
             p.occurrences[1].matrix_mm[2][2] = std::numeric_limits<double>::quiet_NaN();
         }, std::string(kIdentityOccurrencesOnly)},
        {[](AssemblyPlan& p) { p.occurrences[1].matrix_mm[0][1] = -0.0; }, "ok"},
        {[](AssemblyPlan& p) { p.occurrences[1].reference_id = 1; }, std::string(kUnusedDefinition)},
    };
    const AssemblyPlan base = plan_of({{part_named("a.ipt", kIdA), "One"}, {part_named("b.ipt", kIdA), "Two"}});
    // Each case edits a fresh copy of base, so edits never stack.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        AssemblyPlan plan = base;
        cases[i].first(plan);
        EXPECT_EQ(outcome(check_fixed_assembly_plan(plan)), cases[i].second) << "case " << i;
    }
}

// ---- JSON forms -------------------------------------------------------------------

TEST(AssemblyReport, KeyOrderAndValues) {
    const AssemblyPlan plan = plan_of({{part_named("a.ipt", kIdA), "One"}});
    const nlohmann::json report = nlohmann::json::parse(serialize_assembly_report(plan));
    // The key order is checked in the text itself.
    const std::string text = serialize_assembly_report(plan);
    // Each key is searched from where the previous one was found, so a key out of order makes the
    // search fail. The parsed copy is used for the values.
    std::size_t at = 0;
    for (std::string_view key : {"\"profile\"", "\"native_qualified\"", "\"document_name\"", "\"part_number\"",
                                 "\"document_id\"", "\"creation_revision_id\"", "\"segments\"", "\"definitions\"",
                                 "\"occurrences\""}) {
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    EXPECT_EQ(report["segments"].size(), 8u);
    EXPECT_EQ(report["segments"][7]["kind"], "FWxDesignViewManagerType");
    EXPECT_EQ(report["definitions"][0]["reference_id"], 1);
    EXPECT_EQ(report["occurrences"][0]["grounded"], true);
    // Whole numbers are still written with a decimal point, as in 1.0.
    EXPECT_NE(text.find(R"("matrix_mm":[[1.0,0.0,0.0,0.0],[0.0,1.0,0.0,0.0],[0.0,0.0,1.0,0.0],[0.0,0.0,0.0,1.0]])"),
              std::string::npos);
    EXPECT_NE(text.find(R"("bounds_cm":[0.0,0.0,0.0,1.0,1.0,1.0]})"), std::string::npos);
}

TEST(AuthoredPartJson, AbsentBoundsAreNull) {
    // The quote in the path is escaped, the fields keep declaration order, and an absent bounds_cm
    // is written as null.
    AuthoredPart part = part_named("a\"b.ipt", kIdA);
    part.bounds_cm.reset();
    EXPECT_EQ(serialize_authored_part(part),
              R"({"relative_path":"a\"b.ipt","document_id":")" + kIdA + R"(","database_revision_id":")" + kIdA +
                  R"(","bytes":100,"sha256":")" + std::string(64, 'a') +
                  R"(","display_name":"Part","bounds_cm":null})");
}

// ---- profile ---------------------------------------------------------------------

TEST(AssemblyProfile, EmbeddedProfileLoadsAndItsEnvelopeIsChecked) {
    auto embedded = load_assembly_profile();
    ASSERT_TRUE(embedded) << embedded.error_text();
    // The envelope needs schema as the integer 1 (1.0 is refused) and the exact profile name, and
    // a missing profile name gives the same error. Trailing text after the object is a parser
    // error, so only "parse error" is looked for.
    EXPECT_EQ((*embedded)["ufrx_fields"].size(), 601u);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"schema":1,"profile":"inventor-iam-rse31-fixed-parts-v1"})", "ok"},
        {R"({"schema":1.0,"profile":"inventor-iam-rse31-fixed-parts-v1"})", std::string(kUnsupportedIamDefaults)},
        {R"({"schema":2,"profile":"inventor-iam-rse31-fixed-parts-v1"})", std::string(kUnsupportedIamDefaults)},
        {R"({"schema":1,"profile":"other"})", std::string(kUnsupportedIamDefaults)},
        {R"({"schema":1})", std::string(kUnsupportedIamDefaults)},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(load_assembly_profile_text(text)), expected) << text;
    auto trailing = load_assembly_profile_text(R"({"schema":1,"profile":"inventor-iam-rse31-fixed-parts-v1"} x)");
    ASSERT_FALSE(trailing);
    EXPECT_NE(trailing.error_text().find("parse error"), std::string::npos) << trailing.error_text();
}

// ---- the independent inspection -------------------------------------------------

TEST(WrittenAssemblyCheck, InspectionMustFindThePlannedReferencesAndOccurrences) {
    const Bytes doc = testkit::assembly::build_assembly(testkit::assembly::placed_assembly(2));
    auto inspection = assembly::inspect_assembly_document(doc, "authored-assembly", Limits::hard());
    ASSERT_TRUE(inspection);
    ASSERT_TRUE(inspection->diagnostics.empty());
    // The plan this fixture would have been written from.
    AssemblyPlan plan = plan_of({{part_named("a.ipt", kIdA), "One"}, {part_named("a.ipt", kIdA), "Two"}});
    // The fixture's document id, reference id and occurrence titles are copied in, so the unedited
    // plan verifies. Both occurrences use a.ipt, which gives the plan one definition.
    plan.document_id = *inspection->ufrx.document_id;
    plan.definitions[0].part.document_id = inspection->ufrx.references.at(0).document_id;
    for (std::size_t j = 0; j < plan.occurrences.size(); ++j)
        plan.occurrences[j].name = inspection->ufrx.occurrences.at(j).title.value_or("");
    EXPECT_EQ(outcome(verify_written_assembly(doc, plan)), "ok");

    using Edit = std::function<void(AssemblyPlan&)>;
    // Each edit changes one thing the inspection compares: document id, reference id, occurrence
    // count, an occurrence name, a reference index or the definition count.
    const std::vector<Edit> mismatches = {
        [](AssemblyPlan& p) { p.document_id = kIdB; },
        [](AssemblyPlan& p) { p.definitions[0].part.document_id = kIdB; },
        [](AssemblyPlan& p) { p.occurrences.pop_back(); },
        [](AssemblyPlan& p) { p.occurrences[1].name = "Other"; },
        [](AssemblyPlan& p) { p.occurrences[1].reference_id = 2; },
        [](AssemblyPlan& p) { p.definitions.push_back(p.definitions[0]); },
    };
    for (std::size_t i = 0; i < mismatches.size(); ++i) {
        AssemblyPlan changed = plan;
        mismatches[i](changed);
        EXPECT_EQ(outcome(verify_written_assembly(doc, changed)), kInspectionFailed) << "case " << i;
    }
    // A part document is refused even with the plan that passed above.
    const Bytes part = testkit::build_document(testkit::assembly::part_with_ufrx());
    EXPECT_EQ(outcome(verify_written_assembly(part, plan)), kInspectionFailed);
}

// ---- the whole call -----------------------------------------------------------------

TEST(FixedAssemblyCall, FailuresBeforeAndAtThePartChecks) {
    // Refusals come in order: an empty occurrence list and a specification text error are reported
    // without reading the junk part. Here the parser's line and column stay in the message. Only a
    // valid specification reaches the reader's error for the junk part.
    const Bytes junk(600, 0x5A);
    const std::vector<PartInput> one{{"a.ipt", junk}};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(["A","P",[]])", std::string(kExpectedOccurrences)},
        {R"(["A","P",[[0,"n"]]] x)", "trailing characters at line 1 column 21"},
        {R"(["A","P",[[0,"n"]]])",
         assembly::inspect_assembly_document(junk, "assembly-part-input", Limits::hard()).error_text()},
    };
    for (const auto& [spec, expected] : cases)
        EXPECT_EQ(outcome(encode_fixed_assembly_document(spec, one, counting_source())), expected) << spec;
    // Thirty-three occurrences give kExpectedOccurrences instead of the reader's error, so the
    // count is checked before the part bytes are inspected.
    std::string many = R"(["A","P",[)";
    for (int i = 0; i < 33; ++i) many += std::string(i ? "," : "") + "[0,\"n" + std::to_string(i) + "\"]";
    many += "]]";
    EXPECT_EQ(outcome(encode_fixed_assembly_document(many, one, counting_source())), kExpectedOccurrences);
}

}  // namespace
}  // namespace plenwick::write
