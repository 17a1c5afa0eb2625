/*
 * Builds small assembly resolutions by hand and checks how expand_instances turns their
 * definitions into a flat list of instances. Each definition pairs a loaded document with the
 * references it settled. An occurrence binds to a definition through the reference that carries
 * its reference id. An assembly definition reached that way is expanded in turn, and its instances
 * are listed right after their parent. The tests read back each instance's status word, definition
 * index, parent index and world placement, along with the diagnostics expand_instances adds to the
 * resolution.
 */
#include "assembly/instance_expansion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "resolution_fixture.hpp"

namespace plenwick::assembly {
namespace {

using namespace fixture;

// Builds a reference already settled to a status; definition is the index into
// AssemblyResolution::definitions it resolved to, left empty for references that resolved to
// nothing.
ResolvedReference settled(std::uint32_t reference_id, ReferenceStatus status,
                          std::optional<std::uint64_t> definition = std::nullopt) {
    ResolvedReference r;
    r.reference_id = reference_id;
    r.status = status;
    r.definition = definition;
    return r;
}

// Pairs a document with its settled references; the part definitions below are built with none.
ResolvedDefinition definition(LoadedDocument document, std::vector<ResolvedReference> references = {}) {
    ResolvedDefinition d;
    d.document = std::move(document);
    d.references = std::move(references);
    return d;
}

// Lists each instance's status word in instance order, so a whole expansion compares as one
// vector.
std::vector<std::string_view> words(const AssemblyResolution& r) {
    std::vector<std::string_view> out;
    for (const auto& i : r.instances) out.push_back(word(i.resolution));
    return out;
}

TEST(InstanceExpansion, OccurrenceAndReferenceWordsCombine) {
    AssemblyResolution r;
    LoadedDocument top = assembly(id_of(1));
    PlacedOccurrence unplaced = occurrence(12, 3, std::nullopt);  // unresolved_placement
    PlacedOccurrence unbound = occurrence(13, 1);
    unbound.status = InstanceResolution::unresolved_identity;
    // Occurrences bind by their second argument, the reference id: id 1 is settled once as
    // missing, id 2 twice, id 3 once to definition 1, and no reference carries id 4.
    top.occurrences = {occurrence(10, 1), occurrence(11, 2), unplaced, unbound, occurrence(14, 4)};
    LoadedDocument sub = assembly(id_of(2));
    sub.occurrences = {occurrence(20, 1)};
    r.definitions.push_back(definition(top, {settled(1, ReferenceStatus::missing),
                                             settled(2, ReferenceStatus::resolved, 2),
                                             settled(2, ReferenceStatus::resolved, 2),
                                             settled(3, ReferenceStatus::resolved, 1)}));
    r.definitions.push_back(definition(sub, {settled(1, ReferenceStatus::resolved, 2)}));
    r.definitions.push_back(definition(part(id_of(3))));
    // The expected order is depth-first: occurrence 20 of the sub-assembly becomes instance 3,
    // directly after instance 2 from occurrence 12 and before occurrence 13.
    expand_instances(r, 100, 32);

    // 10: its one reference is missing. 11: two references share its id.
    // 12: no placement, but its sub-assembly is still expanded, and the
    // instance below it has no world placement. 13: the join's own word.
    // 14: no reference carries its id.
    EXPECT_EQ(words(r), (std::vector<std::string_view>{"missing", "ambiguous_reference", "unresolved_placement",
                                                       "unresolved_parent_transform", "unresolved_identity",
                                                       "ambiguous_reference"}));
    // Instances whose binding failed name no definition, while instance 2 keeps definition 1 even
    // though its own placement is missing.
    EXPECT_EQ(r.instances[0].definition, std::nullopt);
    EXPECT_EQ(r.instances[1].definition, std::nullopt);
    EXPECT_EQ(r.instances[2].definition, 1u);
    // The parent is the index of the instance this one was expanded under, here instance 2 from
    // occurrence 12.
    EXPECT_EQ(r.instances[3].parent, 2u);
    EXPECT_EQ(r.instances[3].definition, 2u);
    EXPECT_FALSE(r.instances[2].world_transform_mm.has_value());
    EXPECT_FALSE(r.instances[3].world_transform_mm.has_value());
    // Failed bindings and missing placements change status words only and add no diagnostics.
    EXPECT_TRUE(r.diagnostics.empty());
}

// The top and sub occurrences both translate by the largest finite double along x, so the
// top-level instance keeps a finite placement but composing it with the sub's translation
// overflows.
TEST(InstanceExpansion, FailedCompositionMarksTheInstanceAndGoesOn) {
    AssemblyResolution r;
    const double big = std::numeric_limits<double>::max();
    LoadedDocument top = assembly(id_of(1));
    top.occurrences = {occurrence(10, 1, translation(big, 0, 0))};
    LoadedDocument sub = assembly(id_of(2));
    sub.occurrences = {occurrence(20, 1, translation(big, 0, 0))};
    LoadedDocument inner = assembly(id_of(3));
    inner.occurrences = {occurrence(30, 1)};
    r.definitions.push_back(definition(top, {settled(1, ReferenceStatus::resolved, 1)}));
    r.definitions.push_back(definition(sub, {settled(1, ReferenceStatus::resolved, 2)}));
    r.definitions.push_back(definition(inner, {settled(1, ReferenceStatus::resolved, 3)}));
    r.definitions.push_back(definition(part(id_of(4))));
    expand_instances(r, 100, 32);
    EXPECT_EQ(words(r), (std::vector<std::string_view>{"resolved", "invalid_transform",
                                                       "unresolved_parent_transform"}));
    // Only the failed composition reports kPlacementInvalid; the inner instance below it becomes
    // unresolved_parent_transform without a second diagnostic, and expansion goes on past the
    // failure.
    EXPECT_EQ(r.diagnostics, std::vector<std::string>{std::string(kPlacementInvalid)});
    // A top-level world placement is its local one, finite even at the largest double; only the
    // sum overflows.
    EXPECT_TRUE(r.instances[0].world_transform_mm.has_value());
    EXPECT_FALSE(r.instances[1].world_transform_mm.has_value());
}

TEST(InstanceExpansion, TopLevelWorldPlacementIsTheLocalOneWithZerosMadePositive) {
    AssemblyResolution r;
    PlacementMatrix local = translation(1.5, -0.0, 2);
    // Negative zeros now sit at (0,1) and in the y translation (1,3).
    local.at(0, 1) = -0.0;
    LoadedDocument top = assembly(id_of(1));
    top.occurrences = {occurrence(10, 1, local)};
    r.definitions.push_back(definition(top, {settled(1, ReferenceStatus::resolved, 1)}));
    r.definitions.push_back(definition(part(id_of(2))));
    expand_instances(r, 100, 32);
    ASSERT_TRUE(r.instances[0].world_transform_mm.has_value());
    const PlacementMatrix& world = *r.instances[0].world_transform_mm;
    EXPECT_EQ(world, local);  // -0 == +0
    // EXPECT_EQ cannot see the sign of zero, so signbit checks that each negative zero came out
    // positive.
    EXPECT_FALSE(std::signbit(world.at(0, 1)));
    EXPECT_FALSE(std::signbit(world.at(1, 3)));
}

// A wide tree expands without rescanning references: the index of reference
// ids is built once per definition, so a part placed through thousands of
// references of one assembly costs one lookup per occurrence.
TEST(InstanceExpansion, ManyReferencesOfOneAssemblyBindByIndex) {
    AssemblyResolution r;
    LoadedDocument top = assembly(id_of(1));
    std::vector<ResolvedReference> references;
    const std::uint32_t count = 20000;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Occurrence i uses reference id count-1-i, so occurrences and references run in opposite
        // orders and binding cannot rely on matching positions.
        top.occurrences.push_back(occurrence(i, count - 1 - i));
        // Reference id j resolves to definition 1 for even j and definition 2 for odd j.
        references.push_back(settled(i, ReferenceStatus::resolved, 1 + (i % 2)));
    }
    r.definitions.push_back(definition(top, references));
    r.definitions.push_back(definition(part(id_of(2))));
    r.definitions.push_back(definition(part(id_of(3))));
    // The second argument equals the number of instances produced, and every one of them is still
    // expanded.
    expand_instances(r, count, 32);
    ASSERT_EQ(r.instances.size(), count);
    // Checks every 997th instance: i = 0 uses reference 19999, which is odd, so definition 2; i =
    // 997 uses reference 19002, which is even, so definition 1.
    for (std::uint32_t i = 0; i < count; i += 997) EXPECT_EQ(r.instances[i].definition, 1 + ((count - 1 - i) % 2));
    EXPECT_TRUE(r.diagnostics.empty());
}

}  // namespace
}  // namespace plenwick::assembly
