/*
 * Tests write_sab on a fixed one-face sheet model that holds one entity of every kind the write
 * profile emits. The output is compared byte for byte with a stream built token by token through
 * SabEncoder, both with and without a history section. The output is also read back with read_sab,
 * and a table of single-field changes checks what the profile refuses and with which text. The
 * budget tests fix which limit wins when more than one is broken: the first faulty element in
 * write order decides, except that an entity count over budget is reported even when a profile
 * fault is also present. write_text turns a result into "<written>" or its error text so these
 * cases can compare plain strings.
 */
#include "solid/sab/sab_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "solid/author/authored_model.hpp"
#include "solid/sab/sab_reader.hpp"
#include "support/sab_encoder.hpp"
#include "support/sab_fixtures.hpp"
#include "support/testkit.hpp"

namespace plenwick::sab {
namespace {

// kProfile and kBudget are the only two error texts the refusal and budget tests expect.
constexpr const char* kProfile = "field outside the ASM 23200 write profile";
constexpr const char* kBudget = "SAB write budget exceeded";
using testkit::kNaN;
using testkit::kInf;

// The id given here appears as the third argument of SabEncoder::record in every_kind_expected:
// face 1, edge 2, body 0.
SabEntity entity(std::uint64_t index, std::string name, std::int64_t id, SabKind kind) {
    return author::authored_entity(index, name, id, std::move(kind));
}

// One entity of every kind the profile writes, linked as a one-face sheet
// would be: asmheader, body, lump, shell, face, loop, coedge, edge, vertex,
// point, plane, line, cone, ellipse.
SabModel every_kind_model() {
    // Entity i sits at index i, and every reference is such an index. Face 4 points at loop 5 and
    // surface 10, and coedge 6 names itself twice, closing a one-coedge loop. Edge 7 uses curve
    // 13. The straight curve (11) and the cone (12) are referenced by nothing and are present only
    // to cover their kinds.
    SabModel m;
    m.metadata = author::authored_metadata("test");
    m.entities.push_back(author::authored_asm_header());
    m.entities.push_back(entity(1, "body", 0, Body{-1, 2, -1, -1}));
    m.entities.push_back(entity(2, "lump", -1, Lump{-1, -1, 3, 1}));
    m.entities.push_back(entity(3, "shell", -1, Shell{-1, -1, -1, 4, -1, 2}));
    m.entities.push_back(entity(4, "face", 1, Face{-1, -1, 5, 3, -1, 10, true, false, std::nullopt}));
    m.entities.push_back(entity(5, "loop", -1, Loop{-1, -1, 6, 4}));
    m.entities.push_back(entity(6, "coedge", -1, Coedge{-1, 6, 6, -1, 7, false, 5, -1}));
    m.entities.push_back(entity(7, "edge", 2, Edge{-1, 8, 0.0, 8, 6.25, 6, 13, false, "unknown"}));
    m.entities.push_back(entity(8, "vertex", -1, Vertex{-1, 7, 9}));
    m.entities.push_back(entity(9, "point", -1, Point{-1, {1, 2, 3}}));
    // An empty ParameterRange{} has neither bound and is written as range(nullopt, nullopt). {0.0,
    // 5.0} has both bounds.
    m.entities.push_back(entity(10, "plane-surface", -1,
                                PlaneSurface{-1, {0, 0, 0}, {0, 0, 1}, {0.1, 0, 0}, false, ParameterRange{},
                                             ParameterRange{0.0, 5.0}}));
    m.entities.push_back(entity(11, "straight-curve", -1,
                                StraightCurve{-1, {1, 2, 3}, {0, 0.1, 0}, ParameterRange{std::nullopt, 4.0}}));
    // The cone is filled field by field. Its real-valued fields must all be finite, or the profile
    // refuses it, as the "infinite cone u scale" case shows.
    ConeSurface cone;
    cone.center = {0, 0, 1};
    cone.normal = {0, 0, 1};
    cone.major_axis = {0.5, 0, 0};
    cone.ratio = 1;
    cone.base_range = ParameterRange{};
    cone.sine_angle = 0;
    cone.cosine_angle = 1;
    cone.major_radius = 0.5;
    cone.u_scale = 0.5;
    cone.u_range = ParameterRange{};
    cone.v_range = ParameterRange{};
    m.entities.push_back(entity(12, "cone-surface", -1, cone));
    m.entities.push_back(entity(13, "ellipse-curve", -1,
                                EllipseCurve{-1, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0.5, ParameterRange{}}));
    return m;
}

// The same model laid out token by token from the format's token table.
Bytes every_kind_expected(bool history) {
    testkit::SabHeaderFields header;
    // The header flags are 3 with history and 2 without. LaysOutEveryKindByTheTokenTable reads
    // them back at byte 27.
    header.flags = history ? 3 : 2;
    testkit::SabEncoder e = testkit::started_sab(header);
    // Each record is its identifier parts, its fields in declaration order, then end(). Record
    // zero comes from started_sab, so the first record here is the body.
    e.record("body", -1, 0).ref(-1).ref(2).ref(-1).ref(-1).end();
    e.record("lump").ref(-1).ref(-1).ref(3).ref(1).end();
    e.record("shell").ref(-1).ref(-1).ref(-1).ref(4).ref(-1).ref(2).end();
    e.record("face", -1, 1).ref(-1).ref(-1).ref(5).ref(3).ref(-1).ref(10).boolean(true).boolean(false).end();
    e.record("loop").ref(-1).ref(-1).ref(6).ref(4).end();
    // The writer adds a fixed integer(0) that the model's Coedge lacks, between the ref to 5 and
    // the final ref(-1). Vertex below gets one too, between ref(7) and ref(9).
    e.record("coedge").ref(-1).ref(6).ref(6).ref(-1).ref(7).boolean(false).ref(5).integer(0).ref(-1).end();
    e.record("edge", -1, 2).ref(-1).ref(8).real(0).ref(8).real(6.25).ref(6).ref(13).boolean(false).str("unknown").end();
    e.record("vertex").ref(-1).ref(7).integer(0).ref(9).end();
    e.record("point").ref(-1).position(1, 2, 3).end();
    e.record("plane-surface").ref(-1).position(0, 0, 0).vector(0, 0, 1).vector(0.1, 0, 0).boolean(false);
    e.range(std::nullopt, std::nullopt).range(0.0, 5.0).end();
    e.record("straight-curve").ref(-1).position(1, 2, 3).vector(0, 0.1, 0).range(std::nullopt, 4.0).end();
    e.record("cone-surface").ref(-1).position(0, 0, 1).vector(0, 0, 1).vector(0.5, 0, 0).real(1);
    e.range(std::nullopt, std::nullopt).real(0).real(1).real(0.5).boolean(false);
    e.range(std::nullopt, std::nullopt).range(std::nullopt, std::nullopt).end();
    e.record("ellipse-curve").ref(-1).position(0, 0, 0).vector(0, 0, 1).vector(1, 0, 0).real(0.5);
    e.range(std::nullopt, std::nullopt).end();
    if (history) {
        e.ident("Begin-of-ASM-History-Data");
        // The history has a stream record and then one delta_state. The delta_state lists an
        // integer(1), ref(-1), ref(i) triple for each entity from 1 to 13, leaving out record
        // zero.
        e.ident("history_stream").integer(1).integer(1).integer(0).integer(19).ref(-1).ref(0).ref(0).ref(-1).end();
        e.ident("delta_state").integer(1).integer(1).integer(0).ref(-1).ref(-1).ref(0).ref(-1).ref(0);
        e.boolean(false).integer(1).ref(0).integer(2);
        for (int i = 1; i < 14; ++i) e.integer(1).ref(-1).ref(i);
        e.integer(0).integer(0).integer(0).end();
        e.ident("End-of-ASM-History-Section");
    }
    // The end marker closes the stream whether or not history was written.
    e.end_marker();
    return e.take();
}

// Default budgets are 1 MiB and 1000 entities, far above this model's needs, and history is off.
std::string write_text(const SabModel& m, std::uint64_t max_bytes = 1 << 20, std::uint64_t max_entities = 1000) {
    auto r = write_sab(max_bytes, max_entities, m, false);
    return r.ok() ? "<written>" : sab_write_error_text(r.error());
}

TEST(SabWriter, LaysOutEveryKindByTheTokenTable) {
    const SabModel m = every_kind_model();
    for (bool history : {false, true}) {
        auto written = write_sab(1 << 20, 1000, m, history);
        ASSERT_TRUE(written.ok()) << written.error().text();
        EXPECT_EQ(*written, every_kind_expected(history)) << "history " << history;
        EXPECT_EQ((*written)[27], history ? 3 : 2);
    }
}

TEST(SabWriter, ReadsBackToTheSameKinds) {
    const SabModel m = every_kind_model();
    auto written = write_sab(1 << 20, 1000, m, false);
    ASSERT_TRUE(written.ok());
    // The written bytes are parsed with the testkit's wide limits, and each entity must come back
    // with the same kind and type name.
    auto read = read_sab(*written, "written", testkit::wide_sab_limits());
    ASSERT_TRUE(read.ok()) << read.error().text();
    ASSERT_EQ(read->model.entities.size(), m.entities.size());
    for (std::size_t i = 0; i < m.entities.size(); ++i) {
        EXPECT_EQ(read->model.entities[i].kind, m.entities[i].kind) << i;
        EXPECT_EQ(read->model.entities[i].common.type_name, m.entities[i].common.type_name) << i;
    }
    // Record zero is the only entity kept raw.
    ASSERT_EQ(read->model.diagnostics.size(), 1u);
    EXPECT_EQ(read->model.diagnostics[0].code, "sab.raw_entities");
    // The model's own header texts are ignored: the profile's fixed values are written.
    SabModel other = m;
    other.metadata.product_id = "other";
    other.metadata.kernel_version = "ACIS 7.0";
    other.metadata.date = "today";
    other.metadata.save_version = BigInt(700);
    // Changing product id, kernel version, date and save version leaves the bytes unchanged.
    EXPECT_EQ(*write_sab(1 << 20, 1000, other, false), *written);
    // Deterministic.
    EXPECT_EQ(*write_sab(1 << 20, 1000, m, false), *written);
}

TEST(SabWriter, IdentifiersSplitAtEveryHyphen) {
    SabModel m = every_kind_model();
    m.entities[10].common.type_name = "a-bc-def";
    auto written = write_sab(1 << 20, 1000, m, false);
    ASSERT_TRUE(written.ok());
    // "a-bc-def" splits into 0x0E parts "a" and "bc", each a tag, a one-byte length and the bytes,
    // then a final 0x0D part "def". The 0x0C that follows is the ref tag opening the record's
    // fields.
    const Bytes piece{0x0E, 1, 'a', 0x0E, 2, 'b', 'c', 0x0D, 3, 'd', 'e', 'f', 0x0C};
    EXPECT_NE(std::search(written->begin(), written->end(), piece.begin(), piece.end()), written->end());
}

TEST(SabWriter, RefusesWhatTheProfileCannotHold) {
    struct Case {
        const char* name;
        std::function<void(SabModel&)> mutate;
        const char* expected;
    };
    // 256 bytes is one past the longest name piece or convexity text the profile accepts. Its
    // 255-byte substring is written.
    const std::string long_text(256, 'x');
    // One change per row. References, attributes and semantic ids must fit a signed 32-bit value,
    // so 2^31 is refused and -2^31 written. Type names must split into non-empty ASCII pieces.
    // Doubles must be finite, and optional fields the profile needs must be present. Raw is
    // refused at index 5. Kinds outside the profile, such as sphere, torus, transform and splines,
    // are refused.
    const Case cases[] = {
        {"valid", [](SabModel&) {}, "<written>"},
        {"no resnor", [](SabModel& m) { m.metadata.resnor.reset(); }, kProfile},
        {"NaN resabs", [](SabModel& m) { m.metadata.resabs = kNaN; }, kProfile},
        {"reference 2^31", [](SabModel& m) { std::get<Face>(m.entities[4].kind).surface = 2147483648; }, kProfile},
        {"reference -2^31", [](SabModel& m) { std::get<Face>(m.entities[4].kind).surface = -2147483648LL; },
         "<written>"},
        {"attribute 2^31", [](SabModel& m) { m.entities[3].common.attribute = 2147483648; }, kProfile},
        {"doubled hyphen", [](SabModel& m) { m.entities[10].common.type_name = "plane--surface"; }, kProfile},
        {"leading hyphen", [](SabModel& m) { m.entities[10].common.type_name = "-plane"; }, kProfile},
        {"trailing hyphen", [](SabModel& m) { m.entities[10].common.type_name = "plane-"; }, kProfile},
        {"empty name", [](SabModel& m) { m.entities[10].common.type_name.clear(); }, kProfile},
        {"high byte in name", [](SabModel& m) { m.entities[10].common.type_name = "plan\xC3\xA9"; }, kProfile},
        {"name piece of 256", [&](SabModel& m) { m.entities[10].common.type_name = long_text; }, kProfile},
        {"name piece of 255", [&](SabModel& m) { m.entities[10].common.type_name = long_text.substr(1); },
         "<written>"},
        {"no convexity", [](SabModel& m) { std::get<Edge>(m.entities[7].kind).convexity.reset(); }, kProfile},
        {"convexity of 256", [&](SabModel& m) { std::get<Edge>(m.entities[7].kind).convexity = long_text; },
         kProfile},
        {"no end parameter", [](SabModel& m) { std::get<Edge>(m.entities[7].kind).end_parameter.reset(); },
         kProfile},
        {"infinite start parameter",
         [](SabModel& m) { std::get<Edge>(m.entities[7].kind).start_parameter = kInf; }, kProfile},
        {"no semantic ID", [](SabModel& m) { m.entities[5].common.semantic_id.reset(); }, kProfile},
        {"semantic ID 2^31", [](SabModel& m) { m.entities[5].common.semantic_id = BigInt(2147483648LL); },
         kProfile},
        {"raw at index 5", [](SabModel& m) { m.entities[5].kind = Raw{}; }, kProfile},
        {"NaN point", [](SabModel& m) { std::get<Point>(m.entities[9].kind).position.y = kNaN; }, kProfile},
        {"infinite vector", [](SabModel& m) { kind_get<PlaneSurface>(m.entities[10].kind).normal.z = kInf; },
         kProfile},
        {"no curve range", [](SabModel& m) { std::get<StraightCurve>(m.entities[11].kind).range.reset(); },
         kProfile},
        {"NaN range bound", [](SabModel& m) { std::get<StraightCurve>(m.entities[11].kind).range->end = kNaN; },
         kProfile},
        {"NaN ratio", [](SabModel& m) { kind_get<EllipseCurve>(m.entities[13].kind).ratio = kNaN; }, kProfile},
        {"infinite cone u scale", [](SabModel& m) { kind_get<ConeSurface>(m.entities[12].kind).u_scale = kInf; },
         kProfile},
        {"double-sided face", [](SabModel& m) {
             // Setting sidedness true together with containment false is refused by the profile.
             auto& f = std::get<Face>(m.entities[4].kind);
             f.sidedness = true;
             f.containment = false;
         }, kProfile},
        {"sphere", [](SabModel& m) { m.entities[12].kind = SphereSurface{}; }, kProfile},
        {"torus", [](SabModel& m) { m.entities[12].kind = TorusSurface{}; }, kProfile},
        {"transform", [](SabModel& m) { m.entities[12].kind = Transform{}; }, kProfile},
        {"spline curve", [](SabModel& m) { m.entities[13].kind = BSplineCurve{}; }, kProfile},
        {"spline surface", [](SabModel& m) { m.entities[12].kind = BSplineSurface{}; }, kProfile},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh model, so changes never carry over from one row to the
        // next.
        SabModel m = every_kind_model();
        c.mutate(m);
        EXPECT_EQ(write_text(m), c.expected) << c.name;
    }
}

TEST(SabWriter, RecordZeroWritesOnlyItsVersionText) {
    SabModel m = every_kind_model();
    // Record zero's fields are replaced with an integer and a text, yet the bytes match the
    // unchanged model, so these fields are not what the writer emits for record zero.
    m.entities[0].common.fields = {field::Integer{BigInt(7)}, field::Text{"other"}};
    EXPECT_EQ(*write_sab(1 << 20, 1000, m, false), *write_sab(1 << 20, 1000, every_kind_model(), false));
}

TEST(SabWriter, Budgets) {
    const SabModel m = every_kind_model();
    const std::uint64_t size = write_sab(1 << 20, 1000, m, false)->size();
    // The byte budget is inclusive: exactly the output size passes and one byte less fails. The
    // entity budget behaves the same way with 14 entities.
    EXPECT_EQ(write_text(m, size), "<written>");
    EXPECT_EQ(write_text(m, size - 1), kBudget);
    EXPECT_EQ(write_text(m, 1 << 20, m.entities.size()), "<written>");
    EXPECT_EQ(write_text(m, 1 << 20, m.entities.size() - 1), kBudget);
    // The signature fits in 15 bytes; the first header integer does not.
    EXPECT_EQ(write_text(m, 15), kBudget);
    EXPECT_EQ(write_text(m, 14), kBudget);
    EXPECT_EQ(write_text(m, 0), kBudget);
    // Over the entity budget and outside the profile: the budget decides.
    SabModel both = m;
    both.metadata.resnor.reset();
    // An entity count over budget is reported even though the missing resnor would also break the
    // profile.
    EXPECT_EQ(write_text(both, 1 << 20, 1), kBudget);
    // The first faulty element decides: a byte budget ending inside the
    // header wins over a later profile fault, and a profile fault in the
    // header over a later byte budget.
    EXPECT_EQ(write_text(both, 40), kBudget);
    EXPECT_EQ(write_text(both, size - 1), kProfile);
    // The history section counts against the budget too.
    const std::uint64_t with_history = write_sab(1 << 20, 1000, m, true)->size();
    EXPECT_TRUE(write_sab(with_history, 1000, m, true).ok());
    // The history bytes count toward max_bytes, so the larger size is exact and one less fails.
    EXPECT_EQ(write_sab(with_history - 1, 1000, m, true).error().text(), kBudget);
}

TEST(SabWriter, OneEntityHistoryNamesNoEntities) {
    SabModel m;
    m.metadata = author::authored_metadata("test");
    m.entities.push_back(author::authored_asm_header());
    // Only record zero exists, so an entity budget of 1 is enough.
    auto written = write_sab(1 << 20, 1, m, true);
    ASSERT_TRUE(written.ok());
    testkit::SabHeaderFields header;
    header.flags = 3;
    testkit::SabEncoder e = testkit::started_sab(header);
    e.ident("Begin-of-ASM-History-Data");
    e.ident("history_stream").integer(1).integer(1).integer(0).integer(19).ref(-1).ref(0).ref(0).ref(-1).end();
    e.ident("delta_state").integer(1).integer(1).integer(0).ref(-1).ref(-1).ref(0).ref(-1).ref(0);
    // With no entities after record zero, no per-entity triples come between integer(2) and the
    // three closing integer(0) values.
    e.boolean(false).integer(1).ref(0).integer(2).integer(0).integer(0).integer(0).end();
    e.ident("End-of-ASM-History-Section").end_marker();
    EXPECT_EQ(*written, e.bytes());
    auto read = read_sab(*written, "written", testkit::wide_sab_limits());
    ASSERT_TRUE(read.ok()) << read.error().text();
    // read_sab still reports a history section for this entity-free stream.
    EXPECT_TRUE(read->history.has_value());
}

}  // namespace
}  // namespace plenwick::sab
