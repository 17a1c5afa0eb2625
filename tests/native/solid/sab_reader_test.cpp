/*
 * Tests read_sab, which turns SAB bytes into a SabFile: a parsed header, a model of entities with
 * diagnostics, and an optional history span. Inputs come from testkit in two ways. Some fixtures
 * are whole files, such as minimal_sab, small_solid_sab and synthetic_sab. Others are built token
 * by token with SabEncoder: started_sab gives an encoder that already holds the header and record
 * zero, and end_marker and take finish the buffer. The tests check the typed kinds each record
 * decodes to, the fields each token kind keeps, diagnostic codes, text and order, and the
 * SabLimits budgets on input bytes, records, tokens, string bytes and subtype depth.
 */
#include "solid/sab/sab_reader.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <numbers>

#include "solid/sab/record_names.hpp"
#include "support/sab_encoder.hpp"
#include "support/sab_fixtures.hpp"

namespace plenwick::sab {
namespace {

using testkit::SabEncoder;
using testkit::SabHeaderFields;
using testkit::SabSignatureKind;

// Reads under the source name "dom", which the span assertions compare against, and defaults to
// the wide test limits. A failed read is reported with its error text through ADD_FAILURE, a
// non-fatal failure, so the test body goes on.
SabFile read_ok(const Bytes& data, const SabLimits& limits = testkit::wide_sab_limits()) {
    auto r = read_sab(data, "dom", limits);
    if (!r.ok()) ADD_FAILURE() << r.error().text();
    return std::move(r).value();
}

// minimal_sab holds the header, the asmheader record and an end marker, so exactly one entity
// comes back and it stays raw.
TEST(SabReader, SmallestModel) {
    const Bytes data = testkit::minimal_sab();
    const SabFile f = read_ok(data);
    ASSERT_EQ(f.model.entities.size(), 1u);
    const EntityCommon& c = f.model.entities[0].common;
    EXPECT_TRUE(is_raw(f.model.entities[0]));
    EXPECT_EQ(c.index, 0u);
    EXPECT_EQ(c.type_name, "asmheader");
    EXPECT_EQ(c.attribute, -1);
    EXPECT_EQ(c.semantic_id, BigInt(-1));
    ASSERT_EQ(c.fields.size(), 1u);
    EXPECT_EQ(c.fields[0], SabFieldValue(field::Text{"232.6.0.65535"}));
    // The only diagnostic is the raw-record count, here 1 for the asmheader. Its target and span
    // are empty because it describes the whole table.
    ASSERT_EQ(f.model.diagnostics.size(), 1u);
    EXPECT_EQ(f.model.diagnostics[0],
              (SabDiagnostic{"sab.raw_entities", "1 records retained without semantic decoding", {}, {}}));
    EXPECT_FALSE(f.history.has_value());
    // Header as stored, and the metadata derived from it.
    EXPECT_EQ(f.header.family, SabFamily::Asm);
    EXPECT_EQ(f.header.integer_width, 4);
    EXPECT_EQ(f.header.save_version, 23200u);
    EXPECT_EQ(f.header.second_count, 2);
    EXPECT_EQ(f.header.flags, 2);
    EXPECT_EQ(f.header.kernel_version, "ASM 232.6.0.65535 NT");
    // The header pieces sum to 15+16+11+22+2+27 = 93, the byte offset where record zero starts.
    EXPECT_EQ(f.header.header_end, 15u + 16 + 11 + 22 + 2 + 27);
    const SabMetadata& m = f.model.metadata;
    EXPECT_EQ(m.units_scale, 10.0);
    EXPECT_EQ(m.resabs, 1e-6);
    EXPECT_EQ(m.resnor, 1e-10);
    EXPECT_EQ(m.container, SabContainer::AsmSab);
    EXPECT_EQ(m.save_version, BigInt(23200));
    EXPECT_EQ(m.product_id, "tarn-well");
    EXPECT_EQ(m.date, "");
    EXPECT_EQ(m.format_label, "sab/23200/4-byte");
    // The record's span and its stored bytes, identifier to terminator.
    const std::uint64_t start = f.header.header_end;
    // The record span runs from header_end to 20 bytes before the end of the input; those trailing
    // 20 bytes belong to no record.
    EXPECT_EQ(c.source_span, (SourceSpan{SharedText("dom"), start, data.size() - 20}));
    ASSERT_TRUE(c.raw_bytes.has_value());
    // raw_bytes holds exactly the bytes inside the span, so its contents can be checked against
    // the input by index.
    EXPECT_EQ(c.raw_bytes->to_vector(), Bytes(data.begin() + start, data.end() - 20));
}

TEST(SabReader, FamiliesAndWidths) {
    struct Case {
        SabSignatureKind kind;
        SabContainer container;
        const char* label;
    };
    // The label is built from the save version and the integer width, so the two ASM cases differ
    // only in "4-byte" versus "8-byte".
    const Case cases[] = {{SabSignatureKind::Acis, SabContainer::Sab, "sab/21800/4-byte"},
                          {SabSignatureKind::Asm4, SabContainer::AsmSab, "sab/23200/4-byte"},
                          {SabSignatureKind::Asm8, SabContainer::AsmSab, "sab/23200/8-byte"}};
    // Holds the kinds of the first case. Each later case must match them, so any decoding that
    // depends on width or family shows up as a mismatch.
    std::optional<std::vector<SabKind>> kinds_of_first;
    for (const Case& c : cases) {
        const SabFile f = read_ok(testkit::small_solid_sab(c.kind));
        EXPECT_EQ(f.model.metadata.container, c.container);
        EXPECT_EQ(f.model.metadata.format_label, c.label);
        std::vector<SabKind> kinds;
        for (const auto& e : f.model.entities) kinds.push_back(e.kind);
        // Every width and family decodes the same records to the same kinds.
        if (kinds_of_first) EXPECT_EQ(kinds, *kinds_of_first);
        else kinds_of_first = kinds;
    }
    // Every accepted save version reads.
    for (std::int64_t v : {22000, 22300, 22600, 22700, 22900, 23200}) {
        SabHeaderFields s;
        s.save_version = v;
        // Each version gets a file of just the header, record zero and an end marker, so only the
        // version check is under test.
        EXPECT_TRUE(read_sab(testkit::started_sab(s).end_marker().take(), "d", testkit::wide_sab_limits()).ok()) << v;
    }
}

TEST(SabReader, SmallSolidDecodesEveryTopologyKind) {
    const SabFile f = read_ok(testkit::small_solid_sab());
    const auto& e = f.model.entities;
    // The twelve records are the asmheader followed by one record for each topology and geometry
    // kind the reader types.
    ASSERT_EQ(e.size(), 12u);
    // References inside each kind are entity indexes. Body 1 points at lump 2, face 4 at loop 5,
    // shell 3 and surface 10, the single coedge 6 at itself twice, and edge 7 at vertex 8 at both
    // ends and at curve 11.
    EXPECT_EQ(std::get<Body>(e[1].kind), (Body{-1, 2, -1, -1}));
    EXPECT_EQ(std::get<Lump>(e[2].kind), (Lump{-1, -1, 3, 1}));
    EXPECT_EQ(std::get<Shell>(e[3].kind), (Shell{-1, -1, -1, 4, -1, 2}));
    EXPECT_EQ(std::get<Face>(e[4].kind), (Face{-1, -1, 5, 3, -1, 10, false, false, std::nullopt}));
    EXPECT_EQ(std::get<Loop>(e[5].kind), (Loop{-1, -1, 6, 4}));
    EXPECT_EQ(std::get<Coedge>(e[6].kind), (Coedge{-1, 6, 6, -1, 7, false, 5, -1}));
    EXPECT_EQ(std::get<Edge>(e[7].kind),
              (Edge{-1, 8, 0.0, 8, 2 * std::numbers::pi, 6, 11, false, std::string("convex")}));
    EXPECT_EQ(std::get<Vertex>(e[8].kind), (Vertex{-1, 7, 9}));
    EXPECT_EQ(std::get<Point>(e[9].kind), (Point{-1, {1, 0, 0}}));
    const auto& plane = kind_get<PlaneSurface>(e[10].kind);
    EXPECT_EQ(plane.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(plane.u_range, ParameterRange{});
    const auto& ellipse = kind_get<EllipseCurve>(e[11].kind);
    EXPECT_EQ(ellipse.range, (ParameterRange{0.0, 2 * std::numbers::pi}));
    // Semantic IDs, declared indexes, and the typed records keep their values too.
    EXPECT_EQ(e[4].common.semantic_id, BigInt(1));
    // declared_index matches the position in every case, so the table keeps records in stored
    // order with no gaps.
    for (std::size_t i = 0; i < e.size(); ++i) EXPECT_EQ(declared_index(e[i]), i);
    // A typed record still keeps its raw field list; the body's four references stay in fields
    // alongside the Body kind.
    EXPECT_EQ(e[1].common.fields.size(), 4u);
    // Only record zero stays raw.
    ASSERT_EQ(f.model.diagnostics.size(), 1u);
    EXPECT_EQ(f.model.diagnostics[0].message, "1 records retained without semantic decoding");
}

TEST(SabReader, KeptValuesByTokenKind) {
    SabEncoder e = testkit::started_sab();
    // The six numeric tokens come in different stored widths and as float32 or double. Each still
    // comes back as a plain Integer or Float, so 0.5f is read as the double 0.5.
    e.record("mixed", 0, 7).int8(1).int16(-2).integer(3).integer21(4).float32(0.5f).real(6);
    e.str("a").str16("b").str_wide("c").str_wide("d", 0x12).ident_part("e", false).ident_part("f", true);
    e.boolean(true).boolean(false).ref(1).open().close().position(1, 2, 3).vector(4, 5, 6).opaque16().opaque8();
    // record_end is the encoder's size once the terminator is written, so record_end - 1 is the
    // index of the terminator byte.
    const std::size_t record_end = e.end().size();
    const Bytes data = e.end_marker().take();
    const SabFile f = read_ok(data);
    const EntityCommon& c = f.model.entities[1].common;
    EXPECT_EQ(c.attribute, 0);
    EXPECT_EQ(c.semantic_id, BigInt(7));
    using field::Integer, field::Float, field::Text, field::Reference;
    // These are the stored sizes of fields 12, 13 and 15 to 20, each counting its tag byte.
    // Booleans and markers take 1 byte, the position and vector take 25 each (three doubles), and
    // the opaque tokens take 17 and 9.
    const std::vector<std::size_t> byte_sizes{1, 1, 1, 1, 25, 25, 17, 9};
    // There are 21 fields because every token after the record header becomes one field. The
    // reference at index 14 is the only non-text field that gets a typed value.
    ASSERT_EQ(c.fields.size(), 21u);
    const std::vector<SabFieldValue> head{Integer{1}, Integer{-2}, Integer{3}, Integer{4}, Float{0.5}, Float{6},
                                          Text{"a"}, Text{"b"}, Text{"c"}, Text{"d"}, Text{"e"}, Text{"f"}};
    EXPECT_TRUE(field_values_equal(std::span(c.fields).first(12), head));
    EXPECT_EQ(c.fields[14], SabFieldValue(Reference{1}));
    // Booleans, markers, triples and opaque tokens keep their stored bytes, tag first.
    std::size_t k = 0;
    for (std::size_t i : {12u, 13u, 15u, 16u, 17u, 18u, 19u, 20u}) {
        const auto& b = std::get<field::Bytes>(c.fields[i]);
        EXPECT_EQ(b.size, byte_sizes[k++]);
    }
    // tag() reads the first stored byte of a Bytes field.
    EXPECT_EQ(std::get<field::Bytes>(c.fields[12]).tag(), 0x0A);
    EXPECT_EQ(std::get<field::Bytes>(c.fields[17]).view().back(), data[record_end - 1 - 9 - 17 - 1]);
    EXPECT_EQ(std::get<field::Bytes>(c.fields[20]).view().front(), 0x17);
}

TEST(SabReader, EndMarkers) {
    for (const char* marker : {"End-of-ASM-data", "End-of-ACIS-data"}) {
        for (bool terminator : {false, true}) {
            SabEncoder e = testkit::started_sab();
            // The loop runs both marker spellings with and without a terminator after them, and
            // all four inputs must read.
            e.end_marker(marker);
            if (terminator) e.end();
            EXPECT_TRUE(read_sab(e.take(), "d", testkit::wide_sab_limits()).ok()) << marker;
        }
    }
    // The ACIS end marker also ends ACIS-family data, and the ASM one it too.
    SabEncoder acis = testkit::started_sab(testkit::header_fields_for(SabSignatureKind::Acis), SabSignatureKind::Acis);
    EXPECT_TRUE(read_sab(acis.end_marker("End-of-ASM-data").take(), "d", testkit::wide_sab_limits()).ok());
}

TEST(SabReader, HistoryVariants) {
    SabHeaderFields s;
    s.flags = 3;
    for (const char* marker : {"delta_state", "Begin-of-ASM-History-Data", "Begin-of-ACIS-History-Data"}) {
        SCOPED_TRACE(marker);
        SabEncoder e = testkit::started_sab(s);
        e.record("body").ref(-1).ref(-1).ref(-1).ref(-1).end();
        // start is the offset of the history marker; the opaque record's span runs from there to
        // the end of the input.
        const std::uint64_t start = e.size();
        // What follows the marker is not parsed: unknown tags and no end marker are fine.
        const Bytes data = e.history(marker).byte(0xEE).take();
        const SabFile f = read_ok(data);
        // The three entities are the asmheader, the body and one opaque record standing for the
        // whole history suffix.
        ASSERT_EQ(f.model.entities.size(), 3u);
        const SabEntity& h = f.model.entities[2];
        EXPECT_TRUE(is_raw(h));
        EXPECT_EQ(h.common.type_name, kOpaqueHistoryRecord);
        EXPECT_EQ(h.common.index, 2u);
        EXPECT_EQ(h.common.attribute, -1);
        EXPECT_FALSE(h.common.semantic_id.has_value());
        EXPECT_TRUE(h.common.fields.empty());
        const SourceSpan span{SharedText("dom"), start, data.size()};
        EXPECT_EQ(h.common.source_span, span);
        EXPECT_EQ(h.common.raw_bytes->to_vector(), Bytes(data.begin() + start, data.end()));
        // f.history and the opaque record's span are the same range, so either one locates the
        // suffix.
        EXPECT_EQ(f.history, span);
        ASSERT_EQ(f.model.diagnostics.size(), 2u);
        // The history diagnostic targets the opaque record at index 2 and carries its span. It
        // comes before the raw count.
        EXPECT_EQ(f.model.diagnostics[0],
                  (SabDiagnostic{"sab.history_opaque",
                                 "History suffix retained; only the preceding solved record table is decoded", 2,
                                 span}));
        // The opaque record is not counted as raw.
        EXPECT_EQ(f.model.diagnostics[1].message, "1 records retained without semantic decoding");
    }
}

TEST(SabReader, HistoryPreCheckUsesTheRecordsBeforeIt) {
    SabHeaderFields s;
    s.flags = 1;
    // A reference to the last record before the history passes; one to the history record fails.
    for (std::int64_t lump : {1, 2}) {
        SabEncoder e = testkit::started_sab(s);
        // The second body reference is 1, the body itself, or 2, the index the history record will
        // get. Reference checks before the history only see indexes 0 and 1.
        e.record("body").ref(-1).ref(lump).ref(-1).ref(-1).end().history();
        auto r = read_sab(e.take(), "d", testkit::wide_sab_limits());
        // Comparing ok() to the expected value checks the passing and the failing case in one
        // loop.
        EXPECT_EQ(r.ok(), lump == 1);
    }
}

TEST(SabReader, GeometryWithoutSchemaIsReported) {
    for (std::string_view name : kGeometryWithoutSchema) {
        SCOPED_TRACE(name);
        SabEncoder e = testkit::started_sab();
        const std::uint64_t start = e.size();
        // The first record carries a subtype string and the second does not, which gives the two
        // different messages below.
        e.record(name).ref(-1).integer(5).str("exact_spl_sur").str("second");
        // end is the size after the terminator, so the diagnostic span covers the whole first
        // record including its terminator.
        const std::uint64_t end = e.end().size();
        e.record(name).ref(-1).integer(5).end();
        const SabFile f = read_ok(e.end_marker().take());
        ASSERT_EQ(f.model.diagnostics.size(), 3u);
        const SabDiagnostic& named = f.model.diagnostics[0];
        EXPECT_EQ(named.code, "sab.geometry_subtype_unsupported");
        EXPECT_EQ(named.message,
                  std::string(name) + ": exact_spl_sur; source subtype/chart/topology is not qualified");
        EXPECT_EQ(named.target, 1u);
        EXPECT_EQ(named.span, (SourceSpan{SharedText("dom"), start, end}));
        EXPECT_EQ(f.model.diagnostics[1].message,
                  std::string(name) + ": no named subtype; source subtype/chart/topology is not qualified");
        // The three raw records are the asmheader and both geometry records; reporting a missing
        // schema does not take a record out of the raw count.
        EXPECT_EQ(f.model.diagnostics[2].message, "3 records retained without semantic decoding");
    }
    // Any other unknown name only adds to the raw count.
    SabEncoder e = testkit::started_sab();
    e.record("ATTRIB_CUSTOM-attrib").ref(-1).ref(-1).ref(0).str("INV_NMX_GEN_TAG").end();
    const SabFile f = read_ok(e.end_marker().take());
    ASSERT_EQ(f.model.diagnostics.size(), 1u);
    EXPECT_EQ(f.model.diagnostics[0].message, "2 records retained without semantic decoding");
    EXPECT_EQ(f.model.entities[1].common.type_name, "ATTRIB_CUSTOM-attrib");
}

TEST(SabReader, SchemaFailuresKeepTheRecordRaw) {
    SabEncoder e = testkit::started_sab();
    const std::uint64_t start = e.size();
    // A coedge whose ninth token is an integer where the decoder expects a selector fails its
    // schema. It keeps all nine fields as a raw record and does not stop the read.
    e.record("coedge").ref(-1).ref(-1).ref(-1).ref(-1).ref(-1).boolean(false).ref(-1).integer(1).ref(-1).end();
    e.record("point").ref(-1).position(0, 0, 0).end();
    const SabFile f = read_ok(e.end_marker().take());
    EXPECT_TRUE(is_raw(f.model.entities[1]));
    EXPECT_EQ(f.model.entities[1].common.fields.size(), 9u);
    EXPECT_FALSE(is_raw(f.model.entities[2]));
    ASSERT_EQ(f.model.diagnostics.size(), 2u);
    EXPECT_EQ(f.model.diagnostics[0].code, "sab.entity_schema_unsupported");
    // The message puts the record's starting byte offset before the reason, so the failing record
    // can be found in the input.
    EXPECT_EQ(f.model.diagnostics[0].message, fmt::format("SAB byte {}: unsupported coedge selector", start));
    EXPECT_EQ(f.model.diagnostics[0].target, 1u);
    // A failed record is not counted among the raw records.
    EXPECT_EQ(f.model.diagnostics[1].message, "1 records retained without semantic decoding");
}

TEST(SabReader, StoredTransformDecodesTyped) {
    // Both integer widths: the vectors, double and Booleans have no width.
    for (auto kind : {SabSignatureKind::Asm4, SabSignatureKind::Asm8}) {
        const SabFile f = read_ok(testkit::stored_transform_sab(kind));
        ASSERT_EQ(f.model.entities.size(), 3u);
        // The body's transform slot holds index 2, the Transform record decoded right after it.
        EXPECT_EQ(std::get<Body>(f.model.entities[1].kind).transform, 2);
        const auto* t = kind_if<Transform>(f.model.entities[2].kind);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->matrix, (std::array<double, 12>{0, 1, 0, -1, 0, 0, 0, 0, 1, 2.5, 0, -4}));
        EXPECT_EQ(t->scale, 1);
        EXPECT_TRUE(t->rotate && !t->reflect && !t->shear);
        // The typed Transform keeps its eight stored fields as well.
        EXPECT_EQ(f.model.entities[2].common.fields.size(), 8u);
        ASSERT_EQ(f.model.diagnostics.size(), 1u);  // only the raw asmheader is counted
        EXPECT_EQ(f.model.diagnostics[0].message, "1 records retained without semantic decoding");
    }
}

TEST(SabReader, ExplicitSplinesDecodeOnlyAt22700) {
    const Bytes data = testkit::exact_spline_sab(testkit::exact_curve_fields(), testkit::exact_surface_fields());
    const SabFile f = read_ok(data);
    const auto& curve = kind_get<BSplineCurve>(f.model.entities[1].kind);
    EXPECT_EQ(curve.degree, 3u);
    // A degree-3 curve with multiplicities {4, 4} has 4 + 4 - 3 - 1 = 4 poles, the count checked
    // next.
    EXPECT_EQ(curve.multiplicities, (std::vector<std::uint64_t>{4, 4}));
    EXPECT_EQ(curve.poles.size(), 4u);
    const auto& surface = kind_get<BSplineSurface>(f.model.entities[2].kind);
    EXPECT_EQ(surface.u_pole_count * surface.v_pole_count, 16u);
    ASSERT_EQ(f.model.diagnostics.size(), 1u);
    // The same records at another save version stay raw and are reported by their subtype.
    for (std::uint32_t version : {22600u, 23200u}) {
        Bytes other = data;
        // Offset 15 is where the header stores the save version; overwriting it there re-labels
        // the same records with another version.
        store_u32le(other.data() + 15, version);
        const SabFile g = read_ok(other);
        EXPECT_TRUE(is_raw(g.model.entities[1]));
        EXPECT_TRUE(is_raw(g.model.entities[2]));
        // At other versions there are three diagnostics: one subtype report for each spline
        // record, then the raw count.
        ASSERT_EQ(g.model.diagnostics.size(), 3u);
        EXPECT_EQ(g.model.diagnostics[0].message,
                  "intcurve-curve: exact_int_cur; source subtype/chart/topology is not qualified");
        EXPECT_EQ(g.model.diagnostics[1].message,
                  "spline-surface: exact_spl_sur; source subtype/chart/topology is not qualified");
    }
}

TEST(SabReader, DiagnosticsInTheOrderTheirCausesWereMet) {
    SabHeaderFields s;
    s.flags = 1;
    SabEncoder e = testkit::started_sab(s);
    // A pcurve and a tedge-edge with integer payloads give subtype reports, while the malformed
    // face gives a schema failure. The history and raw-count diagnostics come after all record
    // diagnostics.
    e.record("pcurve").ref(-1).integer(0).end();
    e.record("face").ref(-1).integer(0).end();
    e.record("tedge-edge").ref(-1).integer(0).end();
    e.history();
    const SabFile f = read_ok(e.take());
    std::vector<std::string> codes;
    for (const auto& d : f.model.diagnostics) codes.push_back(d.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"sab.geometry_subtype_unsupported", "sab.entity_schema_unsupported",
                                               "sab.geometry_subtype_unsupported", "sab.history_opaque",
                                               "sab.raw_entities"}));
}

// Every budget passes at its limit and fails one below it.
TEST(SabReaderLimits, EachBudgetAtItsEdge) {
    SabEncoder e = testkit::started_sab();
    e.record("body").open().open().open().close().close().close().str("twelve bytes").end();
    const Bytes data = e.end_marker().take();
    // Twenty tokens in all, so a token budget of 20 passes and 19 fails.
    const std::uint64_t tokens = 6 + 4 + 10;  // header, asmheader, body (terminators included)
    struct Edge {
        const char* name;
        // Pointer to member, so one loop can set each budget on an otherwise wide SabLimits.
        std::uint64_t SabLimits::*member;
        std::uint64_t limit;
        const char* message;
    };
    const Edge edges[] = {
        {"input", &SabLimits::max_input_bytes, data.size(), "input exceeds byte limit"},
        {"records", &SabLimits::max_records, 2, "record limit exceeded"},
        {"tokens", &SabLimits::max_tokens, tokens, "token limit exceeded"},
        {"strings", &SabLimits::max_string_bytes, 20, "string exceeds limit"},  // "ASM 232.6.0.65535 NT"
        {"depth", &SabLimits::max_subtype_depth, 3, "subtype depth limit exceeded"},
    };
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.name);
        SabLimits limits = testkit::wide_sab_limits();
        limits.*edge.member = edge.limit;
        EXPECT_TRUE(read_sab(data, "d", limits).ok());
        // One below the edge must fail with that budget's own message, which shows the checks are
        // inclusive: a count equal to its limit passes.
        limits.*edge.member = edge.limit - 1;
        auto r = read_sab(data, "d", limits);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, edge.message);
    }
}

TEST(SabReaderLimits, HostileCountsStayBounded) {
    // A wide string length near the top of the range fails on the limit, not on allocation.
    SabEncoder e(SabSignatureKind::Asm8);
    // This builds the header and asmheader by hand to get 8-byte integers, then gives a wide
    // string a length of INT64_MAX with no bytes after it.
    e.header().asmheader().record("body").str_wide_length(INT64_MAX).end();
    auto r = read_sab(e.take(), "d", SabLimits::self_read());
    EXPECT_EQ(r.error().message, "string exceeds limit");
    // Deep subtype nesting is counted, not descended.
    SabEncoder deep = testkit::started_sab();
    deep.record("body");
    // 100000 opens with no closes and no terminator would need deep recursion if descended; the
    // self_read depth budget of 64 ends the read first.
    for (int i = 0; i < 100000; ++i) deep.open();
    auto d = read_sab(deep.take(), "d", SabLimits::self_read());
    EXPECT_EQ(d.error().message, "subtype depth limit exceeded");
    // Many tiny records stop at the record budget.
    SabEncoder many = testkit::started_sab();
    for (int i = 0; i < 1000; ++i) many.record("x").end();
    SabLimits limits = SabLimits::self_read();
    limits.max_records = 500;
    // 1000 records against a budget of 500 must fail on the record count, not read the first 500.
    EXPECT_EQ(read_sab(many.take(), "d", limits).error().message, "record limit exceeded");
}

// The entity table is allocated once, before the walk: growing it would hold
// the old and the new table at once. Filled to a record budget that equals its
// record count, its capacity is exactly that count, for the densest records
// and for typical ones alike. Under a budget that does not bind, it is sized
// by the records the input can hold (each ends in a terminator byte, which
// other payload bytes may repeat), not by the most records of its length: a
// table several times its records is a fresh mapping whose every page faults
// on each read.
TEST(SabReaderLimits, EntityTableIsAllocatedOnce) {
    SabEncoder tiny = testkit::started_sab();
    // 5000 records of ten bytes each are the densest records the fixtures produce, so the table
    // bound is tightest here.
    for (int i = 0; i < 5000; ++i) tiny.record("x").end();
    tiny.end_marker();
    const struct {
        const char* name;
        Bytes data;
        // The most entity-table capacity allowed per decoded record when the record budget does
        // not bind.
        double most_room_per_record;
    } cases[] = {
        {"ten-byte records", tiny.take(), 1.01},
        {"synthetic model", testkit::synthetic_sab(1 << 18), 1.25},
        {"synthetic model, 8-byte integers", testkit::synthetic_sab(1 << 18, SabSignatureKind::Asm8), 1.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SabFile wide = read_ok(c.data, testkit::wide_sab_limits());
        const std::size_t records = wide.model.entities.size();
        ASSERT_GT(records, 1000u);
        // Under wide limits the table may be larger than the record count, but by no more than
        // this ratio.
        EXPECT_LE(static_cast<double>(wide.model.entities.capacity()),
                  static_cast<double>(records) * c.most_room_per_record);
        SabLimits exact = SabLimits::self_read();
        exact.max_records = records;
        const SabFile f = read_ok(c.data, exact);
        EXPECT_EQ(f.model.entities.size(), records);
        // With max_records equal to the count, capacity must equal the size exactly: one
        // allocation and no spare slots.
        EXPECT_EQ(f.model.entities.capacity(), records);
    }
}

// Given a shared buffer, the records' raw bytes are slices of it; given a
// plain view, of one copy the reader makes. Either way each record's bytes
// are the input's bytes at its span.
TEST(SabReader, RawBytesSliceTheSharedInputInsteadOfACopy) {
    const Bytes data = testkit::synthetic_sab(1 << 14);
    const SharedBytes shared{Bytes(data)};
    const ByteView buffer = shared.view();
    // Reports whether a byte view lies wholly inside the shared buffer, by comparing its start and
    // end addresses with the buffer's.
    auto inside = [&](ByteView part) { return part.data() >= buffer.data() && part.data() + part.size() <= buffer.data() + buffer.size(); };
    auto from_shared = read_sab(shared, SharedText("dom"), SabLimits::self_read());
    auto from_view = read_sab(buffer, SharedText("dom"), SabLimits::self_read());
    ASSERT_TRUE(from_shared.ok());
    ASSERT_TRUE(from_view.ok());
    // Both reads must decode equal entities, so the only difference allowed is where raw_bytes
    // point.
    ASSERT_EQ(from_shared->model.entities, from_view->model.entities);
    std::size_t in_shared = 0, in_view = 0;
    for (std::size_t i = 0; i < from_shared->model.entities.size(); ++i) {
        const EntityCommon& a = from_shared->model.entities[i].common;
        const EntityCommon& b = from_view->model.entities[i].common;
        ASSERT_TRUE(a.raw_bytes && b.raw_bytes && a.source_span);
        // The expected bytes are the buffer slice at the record's span, from start for end - start
        // bytes.
        const ByteView expected = buffer.subspan(a.source_span->start, a.source_span->end - a.source_span->start);
        EXPECT_TRUE(std::ranges::equal(a.raw_bytes->view(), expected));
        in_shared += inside(a.raw_bytes->view());
        in_view += inside(b.raw_bytes->view());
    }
    EXPECT_EQ(in_shared, from_shared->model.entities.size());
    // None of the view-based slices point into the caller's buffer, so that read took its own
    // copy.
    EXPECT_EQ(in_view, 0u);
}

TEST(SabReaderLimits, CallerBudgets) {
    // The five values are in the same budget order as the edge table above. stored_kernel takes
    // the first two from its arguments and keeps the other three from self_read.
    EXPECT_EQ(SabLimits::self_read(), (SabLimits{67108864, 500000, 4000000, 4194304, 64}));
    EXPECT_EQ(SabLimits::stored_kernel(100, 7), (SabLimits{100, 7, 4000000, 4194304, 64}));
}

TEST(SabReader, LargeSyntheticModelDecodesWhole) {
    const Bytes data = testkit::synthetic_sab(1 << 20);
    const SabFile f = read_ok(data, SabLimits::self_read());
    ASSERT_GT(f.model.entities.size(), 10000u);
    // Record zero and the name attributes stay raw; everything else is typed.
    std::size_t raw = 0;
    for (const auto& e : f.model.entities) raw += is_raw(e);
    // The face count assumes synthetic_sab writes 4 records outside its repeating unit and 24
    // records per face, one of them a name attribute that stays raw.
    const std::size_t faces = (f.model.entities.size() - 4) / 24;
    // The raw records are the asmheader plus one name attribute per face.
    EXPECT_EQ(raw, 1 + faces);
    EXPECT_EQ(f.model.diagnostics.size(), 1u);
    // The last record ends 20 bytes before the end of the input, so every record up to the end
    // marker was read.
    EXPECT_EQ(f.model.entities.back().common.source_span->end, data.size() - 20);
}

}  // namespace
}  // namespace plenwick::sab
