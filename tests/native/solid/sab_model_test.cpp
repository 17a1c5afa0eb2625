/*
 * Tests build_sab_model. It takes metadata, an entity table and diagnostics, and returns a model
 * equal to its inputs only when three conditions hold. First, every entity declares its own table
 * position as its index. Second, every reference it exposes, attribute included, is -1 or below
 * the entity count. Third, every source span and every diagnostic target is valid. When several
 * checks fail, the first failing entity in table order decides the error. The file also pins the
 * order of entity_references, the error texts, slot size bounds, deep copying of boxed kinds, and
 * AuthoringError's text.
 */
#include "solid/sab/sab_model.hpp"

#include <gtest/gtest.h>

#include "solid/sab/authoring_error.hpp"
#include "support/sab_fixtures.hpp"

namespace plenwick::sab {
namespace {

using namespace testkit::sab_values;

// The attribute defaults to -1, the value that passes anywhere, so only what a test sets can fail.
SabEntity entity(std::uint64_t index, SabKind kind = Raw{}, std::int64_t attribute = -1) {
    SabEntity e;
    e.common.index = index;
    e.common.type_name = "x";
    e.common.attribute = attribute;
    e.kind = std::move(kind);
    return e;
}

// Index equals position, so the table passes the index check.
std::vector<SabEntity> dense(std::size_t n) {
    std::vector<SabEntity> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(entity(i));
    return v;
}

// "<built>" is the sentinel for success, letting one string comparison cover both outcomes.
std::string build_error(std::vector<SabEntity> entities, std::vector<SabDiagnostic> diagnostics = {}) {
    auto r = build_sab_model({}, std::move(entities), std::move(diagnostics));
    return r.ok() ? "<built>" : r.error_text();
}

SourceSpan span(const char* domain, std::uint64_t start, std::uint64_t end) {
    return SourceSpan{SharedText(domain), start, end};
}

// The model must hold exactly the given metadata, entities and diagnostics; an empty table also
// builds.
TEST(SabModel, BuildsExactlyItsInputs) {
    SabMetadata m;
    m.format_label = "label";
    std::vector<SabEntity> entities = dense(3);
    entities[1].kind = Body{-1, 2, -1, -1};
    const std::vector<SabDiagnostic> diagnostics{{"c", "m", 2, span("d", 10, 10)}};
    auto r = build_sab_model(m, entities, diagnostics);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->metadata, m);
    EXPECT_EQ(r->entities, entities);
    EXPECT_EQ(r->diagnostics, diagnostics);
    EXPECT_EQ(build_error({}), "<built>");
}

TEST(SabModel, Violations) {
    // A target must be below the entity count, so target 0 fails in an empty model.
    EXPECT_EQ(build_error({}, {{"c", "m", 0, {}}}), "diagnostic target 0 is outside a model of 0 entities");
    // Indices must be dense: position 2 declaring 3 fails even though 3 is not repeated.
    EXPECT_EQ(build_error({entity(0), entity(1), entity(3)}), "entity at index 2 declares index 3");
    // -1 passes anywhere; -2 and n fail; n - 1 passes.
    EXPECT_EQ(build_error({entity(0, Raw{}, -2)}), "ACIS reference $-2 is outside a model of 1 entities");
    EXPECT_EQ(build_error({entity(0, Body{-1, 2, -1, -1}), entity(1)}),
              "ACIS reference $2 is outside a model of 2 entities");
    EXPECT_EQ(build_error({entity(0, Body{-1, 1, -1, -1}), entity(1)}), "<built>");
    // A raw entity is checked through its stored references; a transform only through those and its attribute.
    std::vector<SabEntity> raw = dense(2);
    // Only R values count as references; I(5) is ignored, and R(2) fails with two entities.
    raw[1].common.fields = {I(5), R(2)};
    EXPECT_EQ(build_error(raw), "ACIS reference $2 is outside a model of 2 entities");
    // A transform exposes no references of its own, yet the R(1) in its stored fields is still
    // checked.
    std::vector<SabEntity> transform = dense(1);
    transform[0].kind = Transform{};
    transform[0].common.fields = {R(1)};
    EXPECT_EQ(build_error(transform), "ACIS reference $1 is outside a model of 1 entities");
    // The index error of an entity comes before its reference error.
    EXPECT_EQ(build_error({entity(0), entity(5, Raw{}, 9)}), "entity at index 1 declares index 5");
    // The first failing entity decides, in table order.
    EXPECT_EQ(build_error({entity(0, Raw{}, 7), entity(3)}), "ACIS reference $7 is outside a model of 2 entities");
}

TEST(SabModel, Spans) {
    // Spans pass when the domain is non-empty and end is not before start. start == end is fine,
    // and offsets above 32 bits are fine.
    const std::pair<SourceSpan, bool> spans[] = {
        {span("d", 10, 10), true}, {span("d", 10, 9), false}, {span("", 0, 1), false}, {span("d", std::uint64_t{1} << 40, std::uint64_t{1} << 41), true}};
    for (const auto& [s, ok] : spans) {
        std::vector<SabEntity> e = dense(1);
        e[0].common.source_span = s;
        EXPECT_EQ(build_error(e), ok ? "<built>" : "invalid source byte domain or range");
        // A diagnostic without a target still has its span checked.
        EXPECT_EQ(build_error(dense(1), {{"c", "m", std::nullopt, s}}),
                  ok ? "<built>" : "invalid source byte domain or range");
    }
    // A diagnostic's span is checked before its target.
    EXPECT_EQ(build_error({}, {{"c", "m", 4, span("", 0, 0)}}), "invalid source byte domain or range");
}

// The attribute comes first, then the R values of the stored fields, then the kind's references in
// member order. For this coedge that gives 3; then 20 and 21, skipping I(1); then 10 through 16,
// skipping the Boolean.
TEST(SabModel, EntityReferencesInOrder) {
    SabEntity coedge = entity(0, Coedge{10, 11, 12, 13, 14, true, 15, 16}, 3);
    coedge.common.fields = {R(20), I(1), R(21)};
    EXPECT_EQ(entity_references(coedge), (std::vector<std::int64_t>{3, 20, 21, 10, 11, 12, 13, 14, 15, 16}));
    // An entity built with no attribute contributes -1 first. The edge's doubles, Boolean and text
    // are skipped.
    EXPECT_EQ(entity_references(entity(0, Edge{1, 2, 0.0, 3, 1.0, 4, 5, false, "c"})),
              (std::vector<std::int64_t>{-1, 1, 2, 3, 4, 5}));
    EXPECT_EQ(entity_references(entity(0, Face{1, 2, 3, 4, 5, 6, false, false, {}})),
              (std::vector<std::int64_t>{-1, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(entity_references(entity(0, Vertex{1, 2, 3})), (std::vector<std::int64_t>{-1, 1, 2, 3}));
    // A default Transform adds nothing after the attribute.
    EXPECT_EQ(entity_references(entity(0, Transform{})), (std::vector<std::int64_t>{-1}));
    // These surfaces expose only `leading` after the attribute.
    BSplineSurface s;
    s.leading = 8;
    EXPECT_EQ(entity_references(entity(0, s)), (std::vector<std::int64_t>{-1, 8}));
    TorusSurface t;
    t.leading = 4;
    EXPECT_EQ(entity_references(entity(0, t)), (std::vector<std::int64_t>{-1, 4}));
}

TEST(SabModel, ErrorTexts) {
    using K = SabModelError::Kind;
    // Each kind's text reads only its own designated members; the others stay default.
    EXPECT_EQ((SabModelError{.kind = K::IndexMismatch, .position = 4, .declared_index = 9}).text(),
              "entity at index 4 declares index 9");
    EXPECT_EQ((SabModelError{.kind = K::ReferenceOutside, .reference = -7, .entity_count = 3}).text(),
              "ACIS reference $-7 is outside a model of 3 entities");
    EXPECT_EQ((SabModelError{.kind = K::InvalidSpan}).text(), "invalid source byte domain or range");
    EXPECT_EQ((SabModelError{.kind = K::TargetOutside, .target = 5, .entity_count = 5}).text(),
              "diagnostic target 5 is outside a model of 5 entities");
}

// The table holds one SabEntity per record, so its size is paid by every
// point and coedge; the large kinds live on the heap instead. The bounds are
// the slot sizes this layout gives with a 32-byte std::string: an inline
// cone or spline surface, or a value as wide as a std::string plus a tag,
// breaks them.
TEST(SabEntity, RecordSlotsStaySmall) {
    EXPECT_LE(sizeof(SabFieldValue), 40u);
    EXPECT_LE(sizeof(SabKind), 128u);
    EXPECT_LE(sizeof(SabEntity), 320u);
    // Each of these kinds is at least as large as the whole SabKind, which the bound above only
    // allows if they are held outside the variant.
    for (std::size_t large : {sizeof(EllipseCurve), sizeof(PlaneSurface), sizeof(ConeSurface), sizeof(SphereSurface),
                              sizeof(TorusSurface), sizeof(BSplineCurve), sizeof(BSplineSurface)}) {
        EXPECT_GE(large, sizeof(SabKind));  // inline, each would widen every slot
    }
}

TEST(SabEntity, BoxedKindsBehaveAsValues) {
    ConeSurface cone;
    cone.leading = 3;
    cone.u_scale = 2;
    const SabEntity original = entity(0, cone);
    // Copying a boxed kind copies its pointee: the pointers differ, equality compares contents,
    // and writing to the copy leaves the original at 2.
    SabEntity copy = original;
    EXPECT_EQ(copy, original);
    ASSERT_NE(kind_if<ConeSurface>(copy.kind), nullptr);
    EXPECT_NE(kind_if<ConeSurface>(copy.kind), kind_if<ConeSurface>(original.kind));  // a deep copy
    kind_get<ConeSurface>(copy.kind).u_scale = 4;
    EXPECT_NE(copy, original);
    EXPECT_EQ(kind_get<ConeSurface>(original.kind).u_scale, 2);
    EXPECT_TRUE(kind_is<ConeSurface>(original.kind));
    EXPECT_FALSE(kind_is<SphereSurface>(original.kind));
    EXPECT_EQ(kind_if<PlaneSurface>(original.kind), nullptr);
    // A wrong kind gives nullptr from kind_if and bad_variant_access from kind_get.
    EXPECT_THROW((void)kind_get<Point>(original.kind), std::bad_variant_access);
    // visit_kind hands the unboxed ConeSurface to the visitor, so sizeof sees the kind itself, not
    // its box.
    EXPECT_EQ(visit_kind([](const auto& k) { return sizeof(k); }, original.kind), sizeof(ConeSurface));
    EXPECT_EQ(entity_references(original), (std::vector<std::int64_t>{-1, 3}));

    // Text is reached through a pointer, yet copying it is deep: changing the copy's value leaves
    // the original unchanged, and the two then differ.
    field::Text text{"convex"};
    field::Text text_copy = text;
    *text_copy.value = "concave";
    EXPECT_EQ(*text.value, "convex");
    EXPECT_FALSE(field_values_equal(std::vector<SabFieldValue>{text}, std::vector<SabFieldValue>{text_copy}));
}

TEST(AuthoringError, TextForms) {
    // The entity number is appended in parentheses only when present.
    EXPECT_EQ((AuthoringError{std::nullopt, "non-finite box input"}).text(), "non-finite box input");
    EXPECT_EQ((AuthoringError{12, "edge used once"}).text(), "edge used once (entity 12)");
}

}  // namespace
}  // namespace plenwick::sab
