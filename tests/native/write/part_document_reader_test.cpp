/*
 * Tests parse_part_document, the JSON reader for part specifications, by its error texts and by
 * comparing parse results. message_of strips the line and column suffix so each case compares only
 * the message, and box_spec with with() builds a valid document with one edit. The cases cover
 * syntax errors, field rules, type and range checks, records given as arrays in field order,
 * tagged curves and surfaces, and nesting limits. Later tests check that equivalent forms parse
 * equal, that values only the writer refuses still read, and how positions are reported.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "support/part_writer_fixtures.hpp"
#include "write/part/part_document.hpp"

namespace plenwick::write {
namespace {

// The message without its " at line L column C" suffix, which every failure carries.
std::string message_of(std::string_view text) {
    // Returns parsed on success, so a case that should fail but does not shows that word in the
    // mismatch.
    auto result = parse_part_document(text);
    if (result) return "parsed";
    // The regex is anchored at the end, and the EXPECT below requires every failure to carry the
    // suffix.
    static const std::regex suffix(" at line [0-9]+ column [0-9]+$");
    const std::string& full = result.error_text();
    EXPECT_TRUE(std::regex_search(full, suffix)) << full;
    return std::regex_replace(full, suffix, "");
}

nlohmann::json box_spec() { return nlohmann::json::parse(testkit::example_specification("box.json")); }

// Replaces the value at a JSON pointer in the box example and returns the text, giving a valid
// document with one field changed.
std::string with(const std::string& pointer, const nlohmann::json& value) {
    nlohmann::json document = box_spec();
    document[nlohmann::json::json_pointer(pointer)] = value;
    return document.dump();
}

// A depth of 3 gives [[[]]].
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct SpecCase {
    const char* name;
    std::string text;
    std::string message;
};

TEST(PartDocumentReader, RefusesMalformedSpecificationsWithTheirTexts) {
    const nlohmann::json line_curve = box_spec()["solid"]["edges"][0]["curve"];
    // A record may be written as an array in field order, with 4 elements for PartDocument and 5
    // for Metadata. One element too few reports the length, and one too many reports trailing
    // characters. 2^64 as an index becomes a floating-point number and fails as a type, while 2^32
    // as a triangle entry fails as a u32 value. A 200-deep array in place of a number fails at its
    // first bracket, but 130 levels inside a curve hit the recursion limit.
    const std::vector<SpecCase> cases = {
        {"empty object", "{}", "missing field `profile`"},
        {"empty array", "[]", "invalid length 0, expected struct PartDocument with 4 elements"},
        {"top-level string", "\"part\"", "invalid type: string \"part\", expected struct PartDocument"},
        {"unknown key", R"({"profile":"x","bogus":1})",
         "unknown field `bogus`, expected one of `profile`, `solid`, `display`, `metadata`"},
        {"repeated key", R"({"profile":"a","profile":"b"})", "duplicate field `profile`"},
        {"empty text", "", "EOF while parsing a value"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "expected value"},
        {"text after the document", box_spec().dump() + " x", "trailing characters"},
        {"number out of range", R"({"solid":{"tolerance_mm":1e400}})", "number out of range"},
        {"null string", R"({"profile":null})", "invalid type: null, expected a string"},
        {"null record", R"({"metadata":null})", "invalid type: null, expected struct Metadata"},
        {"record array too short", R"({"metadata":["a","b","c","d"]})",
         "invalid length 4, expected struct Metadata with 5 elements"},
        {"record array too long", R"({"metadata":["a","b","c","d","e","f"]})", "trailing characters"},
        {"record array trailing comma", R"({"metadata":["a","b","c","d","e",]})", "trailing comma"},
        {"object trailing comma", R"({"profile":"a",})", "trailing comma"},
        {"key not a string", R"({1:2})", "key must be a string"},
        {"misspelt literal", R"({"profile":nul})", "expected ident"},
        {"unknown edge display key", R"({"display":{"edges":[{"x":1}]}})",
         "unknown field `x`, expected `bounds_mm` or `points_mm`"},
        {"short point", R"({"solid":{"vertices_mm":[[0,0]]}})", "invalid length 2, expected an array of length 3"},
        {"long point", R"({"solid":{"vertices_mm":[[0,0,0,0]]}})", "trailing characters"},
        {"point not an array", R"({"solid":{"vertices_mm":[5]}})",
         "invalid type: integer `5`, expected an array of length 3"},
        {"list not an array", R"({"solid":{"edges":{}}})", "invalid type: map, expected a sequence"},
        {"long point in a curve",
         R"({"solid":{"edges":[{"curve":{"kind":"line","origin":[0,0,0,0],"direction":[1,0,0]}}]}})",
         "invalid length 4, expected 3 elements in sequence"},
        {"short point in a curve",
         R"({"solid":{"edges":[{"curve":{"kind":"line","origin":[0,0],"direction":[1,0,0]}}]}})",
         "invalid length 2, expected an array of length 3"},
        {"float index", R"({"solid":{"edges":[{"vertices":[1.0,2]}]}})",
         "invalid type: floating point `1.0`, expected usize"},
        {"negative index", R"({"solid":{"edges":[{"vertices":[-1,2]}]}})",
         "invalid value: integer `-1`, expected usize"},
        {"index beyond 64 bits", R"({"solid":{"edges":[{"vertices":[18446744073709551616,2]}]}})",
         "invalid type: floating point `1.8446744073709552e19`, expected usize"},
        {"triangle entry beyond 32 bits", R"({"display":{"faces":[{"triangles":[[0,1,4294967296]]}]}})",
         "invalid value: integer `4294967296`, expected u32"},
        {"float triangle entry", R"({"display":{"faces":[{"triangles":[[0,1,2.5]]}]}})",
         "invalid type: floating point `2.5`, expected u32"},
        {"reversed as a number", R"({"solid":{"faces":[{"reversed":0}]}})",
         "invalid type: integer `0`, expected a boolean"},
        {"reversed as text", R"({"solid":{"faces":[{"reversed":"true"}]}})",
         "invalid type: string \"true\", expected a boolean"},
        {"short edge use", R"({"solid":{"faces":[{"loops":[[[0]]]}]}})", "invalid length 1, expected a tuple of size 2"},
        {"nested array for a number", "{\"solid\":{\"tolerance_mm\":" + nested_arrays(200) + "}}",
         "invalid type: sequence, expected f64"},
        {"curve without kind", R"({"solid":{"edges":[{"curve":{"origin":[0,0,0]}}]}})", "missing field `kind`"},
        {"unknown curve", R"({"solid":{"edges":[{"curve":{"kind":"circle"}}]}})",
         "unknown variant `circle`, expected `line` or `ellipse`"},
        {"numeric tag", R"({"solid":{"edges":[{"curve":{"kind":1}}]}})",
         "invalid type: integer `1`, expected variant identifier"},
        {"two tags", R"({"solid":{"edges":[{"curve":{"kind":"line","kind":"line"}}]}})", "duplicate field `kind`"},
        {"line with a radius",
         R"({"solid":{"edges":[{"curve":{"kind":"line","origin":[0,0,0],"direction":[1,0,0],"radius":1}}]}})",
         "unknown field `radius`, expected `origin` or `direction`"},
        {"ellipse without ratio",
         R"({"solid":{"edges":[{"curve":{"kind":"ellipse","center":[0,0,0],"normal":[0,0,1],"major_axis":[1,0,0]}}]}})",
         "missing field `ratio`"},
        {"curve array too long", R"({"solid":{"edges":[{"curve":["line",[0,0,0],[1,0,0],[0,0,0]]}]}})",
         "invalid length 3, expected 2 elements in sequence"},
        {"curve array too short", R"({"solid":{"edges":[{"curve":["line",[0,0,0]]}]}})",
         "invalid length 1, expected struct variant Curve::Line with 2 elements"},
        {"empty curve array", R"({"solid":{"edges":[{"curve":[]}]}})", "missing field `kind`"},
        {"surface as a number", R"({"solid":{"faces":[{"surface":5}]}})",
         "invalid type: integer `5`, expected internally tagged enum Surface"},
        {"unknown surface", R"({"solid":{"faces":[{"surface":["sphere"]}]}})",
         "unknown variant `sphere`, expected `plane` or `cylinder`"},
        {"deep nesting in a curve",
         "{\"solid\":{\"edges\":[{\"curve\":{\"kind\":\"line\",\"origin\":" + nested_arrays(130) + "}}]}}",
         "recursion limit exceeded"},
        {"syntax error in a held curve before its keys",
         R"({"solid":{"edges":[{"curve":{"kind":"line","radius":1,"origin":[0,0,0]]}}]}})",
         "expected `,` or `}`"},
        {"unterminated string", R"({"profile":"abc)", "EOF while parsing a string"},
        {"raw control character", "{\"profile\":\"a\x01\"}",
         "control character (\\u0000-\\u001F) found while parsing a string"},
        {"lone low surrogate", R"({"profile":"\udc00"})", "lone leading surrogate in hex escape"},
        {"missing key after complete object", with("/metadata", nlohmann::json::object({{"document_name", "a"}})),
         "missing field `feature_name`"},
    };
    // The empty object stops at profile and a metadata object holding only document_name stops at
    // feature_name, matching the field order the unknown-field messages list.
    for (const SpecCase& c : cases) EXPECT_EQ(message_of(c.text), c.message) << c.name;
}

TEST(PartDocumentReader, ReadsTheExamplesAndEveryEquivalentForm) {
    // Every example specification must parse and name the same profile.
    for (const char* name : testkit::kExampleSpecifications) {
        auto document = parse_part_document(testkit::example_specification(name));
        ASSERT_TRUE(document) << name << ": " << document.error_text();
        EXPECT_EQ(document->profile, "inventor-ipt-rse31-metric-analytic-base-feature-v21");
    }
    const nlohmann::json original = box_spec();
    // The dumped box example is the reference that each rewritten form must equal.
    auto expected = parse_part_document(original.dump());
    ASSERT_TRUE(expected);

    // Keys in another order (the dump sorts them), records as arrays, a tag last or first.
    nlohmann::json as_arrays = original;
    const nlohmann::json solid = original["solid"];
    // solid becomes [vertices_mm, edges, faces, tolerance_mm]. The first edge's curve becomes
    // ["line", origin, direction] and the first face's surface becomes ["plane", origin, normal,
    // u_direction], so the box's first edge must be a line and its first face a plane.
    as_arrays["solid"] =
        nlohmann::json::array({solid["vertices_mm"], solid["edges"], solid["faces"], solid["tolerance_mm"]});
    nlohmann::json& edge = as_arrays["solid"][1][0];
    edge["curve"] = nlohmann::json::array({"line", edge["curve"]["origin"], edge["curve"]["direction"]});
    nlohmann::json& face = as_arrays["solid"][2][0];
    const nlohmann::json surface = face["surface"];
    face["surface"] = nlohmann::json::array({"plane", surface["origin"], surface["normal"], surface["u_direction"]});
    const nlohmann::json& m = original["metadata"];
    // The document itself becomes [profile, solid, display, metadata], with metadata as
    // [document_name, feature_name, body_name, title, part_number].
    nlohmann::json whole = nlohmann::json::array(
        {original["profile"], as_arrays["solid"], original["display"],
         nlohmann::json::array({m["document_name"], m["feature_name"], m["body_name"], m["title"], m["part_number"]})});
    auto from_arrays = parse_part_document(whole.dump());
    ASSERT_TRUE(from_arrays) << from_arrays.error_text();
    EXPECT_EQ(*from_arrays, *expected);

    const std::string kind_last =
        R"({"solid":{"edges":[{"curve":{"origin":[0,0,0],"direction":[1,0,0],"kind":"line"}}]}})";
    const std::string kind_first =
        R"({"solid":{"edges":[{"curve":{"kind":"line","origin":[0,0,0],"direction":[1,0,0]}}]}})";
    // Both read the curve and then stop at the edge's missing vertices.
    EXPECT_EQ(message_of(kind_last), "missing field `vertices`");
    EXPECT_EQ(message_of(kind_first), "missing field `vertices`");
}

TEST(PartDocumentReader, AcceptsWhatOnlyTheWriterRefuses) {
    // Integers for floats, empty lists and an escaped NUL are the writer's business.
    nlohmann::json document = box_spec();
    // The integer 0 stands where a float belongs and reads as 0.0.
    document["solid"]["tolerance_mm"] = 0;
    document["solid"]["faces"] = nlohmann::json::array();
    document["display"]["faces"] = nlohmann::json::array();
    // The embedded NUL goes through dump as an escape and reads back as a three-byte string.
    document["metadata"]["body_name"] = std::string("a\0b", 3);
    auto read = parse_part_document(document.dump());
    ASSERT_TRUE(read) << read.error_text();
    EXPECT_EQ(read->solid.tolerance_mm, 0.0);
    EXPECT_TRUE(read->solid.faces.empty());
    EXPECT_EQ(read->metadata.body_name, std::string("a\0b", 3));

    std::string tiny = document.dump();
    const std::string zero = "\"tolerance_mm\":0";
    // -1e-400 underflows to zero and is accepted, unlike 1e400, which is out of range. A zero of
    // either sign compares equal to 0.0.
    tiny.replace(tiny.find(zero), zero.size(), "\"tolerance_mm\":-1e-400");
    auto underflow = parse_part_document(tiny);
    ASSERT_TRUE(underflow) << underflow.error_text();
    EXPECT_EQ(underflow->solid.tolerance_mm, 0.0);
}

TEST(PartDocumentReader, ReportsLineAndColumn) {
    auto result = parse_part_document("{\n  \"profile\": 1\n}");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error_text(), "invalid type: integer `1`, expected a string at line 2 column 14");
}

}  // namespace
}  // namespace plenwick::write
