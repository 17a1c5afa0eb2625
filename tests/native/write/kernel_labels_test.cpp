/*
 * Tests label_analytic_sab, which takes an authored analytic SAB model and its solid and returns
 * the model's bytes with custom attributes and a history section added, plus a census of labelled
 * entities. read_labelled parses those bytes with the SAB reader and collects each entity's
 * attribute name and generation number, checking the fixed integers around them. The tests check
 * the order of the label numbers, that the authored entities survive, how the source and result
 * passes differ, the exact history tokens, and the failure texts.
 */
#include <gtest/gtest.h>

#include <map>

#include "base/hex.hpp"
#include "part/kernel_observation.hpp"
#include "solid/author/analytic_author.hpp"
#include "solid/sab/sab_reader.hpp"
#include "support/analytic_solids.hpp"
#include "write/part/kernel_labels.hpp"

namespace plenwick::write {
namespace {

// On failure the EXPECT records it and an empty model is returned, so the test goes on and fails
// in later checks.
sab::SabModel authored(const author::Solid& solid) {
    auto model = author::author_analytic_brep(solid);
    EXPECT_TRUE(model);
    return model ? std::move(model).value() : sab::SabModel{};
}

struct Labelled {
    sab::SabFile file;
    std::map<std::uint64_t, std::string> names;  // owner entity -> attribute name
    std::map<std::uint64_t, std::int64_t> labels;  // owner entity -> generation tag
};

// Only the attribute each entity points at directly is read, and a negative attribute index means
// the entity has none.
Labelled read_labelled(const Bytes& bytes) {
    auto read = sab::read_sab(ByteView(bytes), "test", sab::SabLimits::self_read());
    EXPECT_TRUE(read) << (read ? "" : read.error().text());
    Labelled out{read ? std::move(*read) : sab::SabFile{}, {}, {}};
    const auto& entities = out.file.model.entities;
    for (std::uint64_t i = 0; i < entities.size(); ++i) {
        const std::int64_t attribute = entities[i].common.attribute;
        if (attribute < 0) continue;
        const sab::SabEntity& record = entities[static_cast<std::size_t>(attribute)];
        EXPECT_EQ(record.common.type_name, part::kCustomAttributeType);
        std::string name;
        std::vector<std::int64_t> ints;
        for (const sab::SabFieldValue& field : record.common.fields) {
            // Integers are collected only after a name has been seen, so any integer that comes
            // before the attribute's name is skipped.
            if (const auto* text = std::get_if<sab::field::Text>(&field)) name = *text->value;
            if (const auto* integer = std::get_if<sab::field::Integer>(&field); integer && !name.empty())
                ints.push_back(*integer->value.to_i64());
        }
        out.names[i] = name;
        // A generation tag carries eight integers that are fixed except the sixth, which is the
        // label. Any other name, such as the body's quality record, carries 1, 44, 1.
        if (name == kGenerationTag) {
            EXPECT_EQ(ints.size(), 8u);
            EXPECT_EQ(ints, (std::vector<std::int64_t>{1, 44, 1, 13, -1, ints[5], 0, 132}));
            out.labels[i] = ints[5];
        } else {
            EXPECT_EQ(ints, (std::vector<std::int64_t>{1, 44, 1}));
        }
    }
    return out;
}

template <class T>
std::vector<std::uint64_t> of_kind(const sab::SabModel& model) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 0; i < model.entities.size(); ++i)
        if (sab::kind_is<T>(model.entities[i].kind)) out.push_back(i);
    return out;
}

TEST(KernelLabels, LabelsFacesThenSeamVerticesThenSeamEdges) {
    struct Case {
        std::string name;
        author::Solid solid;
        // The census counts faces, then labelled vertices, then labelled edges, so the cylinder's
        // 3 + 2 + 1 is three faces, two vertices and one edge.
        std::uint32_t census;
    };
    const std::vector<Case> cases = {
        {"cube", testkit::cube_solid(), 6},
        {"L prism", testkit::l_prism_solid(), 8},
        {"cylinder", testkit::cylinder_solid(), 3 + 2 + 1},
        {"plate with hole", testkit::plate_with_hole_solid(), 7 + 2 + 1},
        {"slanted cylinder", testkit::slanted_cylinder_solid(), 3 + 2 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sab::SabModel model = authored(c.solid);
        auto labelled = label_analytic_sab(model, c.solid, LabelPass::source);
        ASSERT_TRUE(labelled) << labelled.error_text();
        EXPECT_EQ(labelled->census, c.census);
        const Labelled back = read_labelled(labelled->bytes);
        // There is one attribute more than the census, for the body's quality record.
        EXPECT_EQ(count_custom_attributes(back.file.model.entities), c.census + 1);
        EXPECT_EQ(back.labels.size(), c.census);
        EXPECT_EQ(back.file.header.flags, 3);

        // Faces 1..F in entity order; the body carries the quality record.
        const std::vector<std::uint64_t> faces = of_kind<sab::Face>(back.file.model);
        for (std::size_t f = 0; f < faces.size(); ++f) EXPECT_EQ(back.labels.at(faces[f]), static_cast<std::int64_t>(f + 1));
        const std::vector<std::uint64_t> bodies = of_kind<sab::Body>(back.file.model);
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(back.names.at(bodies[0]), kEntityQuality);
        // Labelled vertices come after the faces and before the labelled edges, each group ascending.
        std::int64_t last = static_cast<std::int64_t>(faces.size());
        for (const auto& group : {of_kind<sab::Vertex>(back.file.model), of_kind<sab::Edge>(back.file.model)}) {
            for (std::uint64_t entity : group) {
                if (!back.labels.count(entity)) continue;
                ++last;
                EXPECT_EQ(back.labels.at(entity), last) << entity;
            }
        }
        EXPECT_EQ(last, static_cast<std::int64_t>(c.census));

        // The fresh entities read back as authored, apart from their attribute references.
        std::vector<sab::SabEntity> fresh_part(back.file.model.entities.begin(),
                                               back.file.model.entities.begin() + model.entities.size());
        for (sab::SabEntity& e : fresh_part) e.common.attribute = -1;
        EXPECT_EQ(testkit::authored_entity_difference(model.entities, fresh_part), std::nullopt);
        const std::string hex = bytes_to_hex(ByteView(labelled->bytes));
        // The last 20 bytes are the identifier End-of-ASM-data, the same bytes put_sab_identifier
        // writes for that name.
        EXPECT_EQ(hex.substr(hex.size() - 40), "0e03456e640e026f660e0341534d0d0464617461");
    }
}

TEST(KernelLabels, PassesDifferOnlyInTheirHistory) {
    const author::Solid solid = testkit::cylinder_solid();
    const sab::SabModel model = authored(solid);
    // The two passes share the same history start and identical bytes before it; their outputs
    // differ only from that point on.
    auto source = label_analytic_sab(model, solid, LabelPass::source);
    auto result = label_analytic_sab(model, solid, LabelPass::result);
    ASSERT_TRUE(source && result);
    EXPECT_EQ(source->census, result->census);
    const Labelled a = read_labelled(source->bytes);
    const Labelled b = read_labelled(result->bytes);
    ASSERT_TRUE(a.file.history && b.file.history);
    EXPECT_EQ(a.file.history->start, b.file.history->start);
    EXPECT_TRUE(std::equal(source->bytes.begin(), source->bytes.begin() + a.file.history->start, result->bytes.begin()));
    EXPECT_NE(source->bytes, result->bytes);
    // Deterministic: the same model gives the same bytes.
    auto again = label_analytic_sab(model, solid, LabelPass::result);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytes, result->bytes);
}

// Writes only the history section, for the given entity count, pass and b.
Bytes history(std::uint64_t entities, LabelPass pass, std::int32_t b) {
    StructWriter out;
    write_history_section(out, entities, pass, b);
    return out.take();
}

std::string ident(std::string_view name) {
    StructWriter out;
    put_sab_identifier(out, name);
    return bytes_to_hex(ByteView(out.bytes()));
}

TEST(KernelLabels, HistorySectionTokens) {
    // Tag 4 and tag 12 each come before an i32. The bytes 11 and 0b stand alone as one-byte
    // tokens.
    const auto i = [](std::int32_t v) { StructWriter w; w.u8(4).i32(v); return bytes_to_hex(ByteView(w.bytes())); };
    const auto r = [](std::int32_t v) { StructWriter w; w.u8(12).i32(v); return bytes_to_hex(ByteView(w.bytes())); };
    // The source pass writes one delta_state and never writes b. The result pass writes two
    // delta_state blocks and puts b, here 9, in the stream header and in the first of them.
    const std::string source = ident("Begin-of-ASM-History-Data") + ident("history_stream") + i(2) + i(2) + i(0) +
                               i(1) + r(-1) + r(0) + r(1) + r(-1) + "11" + ident("delta_state") + i(2) + i(1) + i(0) +
                               r(-1) + r(1) + r(0) + r(-1) + r(0) + "0b" + i(1) + r(0) + i(0) + i(1) + r(-1) + r(1) +
                               i(1) + r(-1) + r(2) + i(0) + i(0) + i(0) + "11" + ident("End-of-ASM-History-Section");
    EXPECT_EQ(bytes_to_hex(ByteView(history(3, LabelPass::source, 9))), source);
    const std::string result = ident("Begin-of-ASM-History-Data") + ident("history_stream") + i(3) + i(3) + i(0) +
                               i(9) + r(-1) + r(0) + r(9) + r(-1) + "11" + ident("delta_state") + i(3) + i(1) + i(0) +
                               r(-1) + r(9) + r(0) + r(-1) + r(0) + "0b" + i(1) + r(0) + i(2) + i(0) + i(0) + i(0) +
                               "11" + ident("delta_state") + i(2) + i(1) + i(0) + r(0) + r(-1) + r(1) + r(-1) + r(0) +
                               "0b" + i(0) + i(0) + "11" + ident("End-of-ASM-History-Section");
    EXPECT_EQ(bytes_to_hex(ByteView(history(1, LabelPass::result, 9))), result);
    // The dash splits ATTRIB_CUSTOM (tag 0e, length 0d) from attrib (tag 0d, length 06).
    EXPECT_EQ(ident("ATTRIB_CUSTOM-attrib"), "0e0d4154545249425f435553544f4d0d06617474726962");
}

TEST(KernelLabels, Failures) {
    const author::Solid cube = testkit::cube_solid();
    const sab::SabModel model = authored(cube);
    struct Case {
        std::string name;
        std::function<void(author::Solid&, sab::SabModel&)> mutate;
        std::string error;
    };
    // Dropping a face or duplicating an edge makes the solid's topology count disagree with the
    // model's.
    const std::vector<Case> cases = {
        {"solid with a face fewer", [](author::Solid& s, sab::SabModel&) { s.faces.pop_back(); },
         "fresh topology census differs"},
        {"solid with an edge more", [](author::Solid& s, sab::SabModel&) { s.edges.push_back(s.edges[0]); },
         "fresh topology census differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        author::Solid solid = cube;
        sab::SabModel m = model;
        c.mutate(solid, m);
        auto labelled = label_analytic_sab(m, solid, LabelPass::source);
        ASSERT_FALSE(labelled);
        EXPECT_EQ(labelled.error_text(), c.error);
    }
    // A model the SAB writer refuses fails with the writer's text.
    sab::SabModel broken = model;
    // Clearing the metadata makes the SAB writer refuse the model, and the writer's error text is
    // passed on.
    broken.metadata = {};
    auto refused = label_analytic_sab(broken, cube, LabelPass::source);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error_text().find("ASM 23200"), std::string::npos) << refused.error_text();
}

}  // namespace
}  // namespace plenwick::write
