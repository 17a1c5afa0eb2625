// The join against a literal reading of its rules: every lookup a scan of
// the whole list, counts by rescanning. Random small key spaces make
// duplicate keys, missing bindings and disagreeing counts common.
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assembly/occurrence_join.hpp"

namespace plenwick::assembly {
namespace {

// Returns the single item whose key_of equals key, or nullptr when none matches or a second match
// turns up, so a duplicated key reads the same as a missing one.
template <class Items, class Key>
const typename Items::value_type* only(const Items& items, std::uint32_t key, Key key_of) {
    const typename Items::value_type* found = nullptr;
    for (const auto& item : items) {
        if (key_of(item) != key) continue;
        if (found) return nullptr;
        found = &item;
    }
    return found;
}

// A join outcome reduced to comparable vectors: one entry per UFRx occurrence in document order
// for the first four, and the warning messages in the order they were raised.
struct Expected {
    std::vector<std::string> statuses;
    std::vector<std::optional<bool>> suppressed;
    std::vector<bool> has_identity, has_placement;
    std::vector<std::string> warnings;
};

// Recomputes the join by brute force. An occurrence's status is the first failure in a fixed
// order: its own id is not unique, or its reference, identity record or placement record is
// missing or duplicated.
Expected literal_join(const UfrxDocument& ufrx, const AssemblyRecords& records) {
    auto ref_id = [](const auto& r) { return r.reference_id; };
    auto occ_id = [](const auto& r) { return r.occurrence_id; };
    Expected e;
    for (const UfrxOccurrence& o : ufrx.occurrences) {
        const auto* owner = only(ufrx.occurrences, o.occurrence_id, occ_id);
        const auto* ref = only(ufrx.references, o.reference_id, ref_id);
        const auto* id = only(records.identities, o.occurrence_id, occ_id);
        const auto* pl = only(records.placements, o.occurrence_id, occ_id);
        std::string status = !owner ? "ambiguous_occurrence"
                             : !ref ? "unresolved_reference"
                             : !id  ? "unresolved_identity"
                             : !pl  ? "unresolved_placement"
                                    : "resolved";
        // Placements are held in centimetres, so an x translation that turns infinite when scaled
        // to millimetres, such as 1e308 × 10, turns an otherwise resolved occurrence into
        // invalid_transform.
        if (status == "resolved" && !std::isfinite(pl->transform_cm.at(0, 3) * 10.0)) status = "invalid_transform";
        e.statuses.push_back(status);
        // Suppressed is bit 0x2000 of the reference's first state word, and unknown when the
        // reference does not bind uniquely.
        e.suppressed.push_back(ref ? std::optional<bool>((ref->state[0] & 0x2000) != 0) : std::nullopt);
        e.has_identity.push_back(id != nullptr);
        e.has_placement.push_back(pl != nullptr);
    }
    // Warns once per reference entry, so an id listed twice warns twice; a unique id also warns
    // when the number of occurrences using it differs from its occurrence_count.
    for (const UfrxReference& r : ufrx.references) {
        std::uint32_t uses = 0;
        for (const UfrxOccurrence& o : ufrx.occurrences) uses += o.reference_id == r.reference_id;
        if (!only(ufrx.references, r.reference_id, ref_id) || uses != r.occurrence_count)
            e.warnings.push_back(fmt::format("reference {} is duplicated or occurrence count disagrees", r.reference_id));
    }
    // Identity and placement records with no single owning UFRx occurrence are reported after all
    // reference warnings, identities before placements.
    for (const auto& r : records.identities)
        if (!only(ufrx.occurrences, r.occurrence_id, occ_id))
            e.warnings.push_back(fmt::format("AmDc occurrence {} has no unique UFRx owner", r.occurrence_id));
    for (const auto& r : records.placements)
        if (!only(ufrx.occurrences, r.occurrence_id, occ_id))
            e.warnings.push_back(fmt::format("AmGraphics occurrence {} has no unique UFRx owner", r.occurrence_id));
    return e;
}

TEST(OccurrenceJoin, AgreesWithTheLiteralRulesOnRandomDocuments) {
    // A fixed seed makes each failing round reproducible from its number.
    std::mt19937 rng(17);
    // pick(n) draws uniformly from 0 to n inclusive.
    auto pick = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n)(rng); };
    for (int round = 0; round < 400; ++round) {
        // Occurrence ids come from 0 to keys, where keys is at most 7, and reference ids from 0 to
        // 3, so collisions and unbound ids are frequent.
        const std::uint32_t keys = 1 + pick(6);
        AssemblyInspection in;
        in.source_id = "doc.iam";
        for (std::uint32_t i = pick(4); i > 0; --i) {
            UfrxReference r;
            r.reference_id = pick(3);
            r.occurrence_count = pick(3);
            // 0xdfff sets every low bit except 0x2000, so only that one bit can decide
            // suppression, not just any non-zero state.
            r.state[0] = pick(1) ? 0x2000 : 0xdfff;
            in.ufrx.references.push_back(r);
        }
        for (std::uint32_t i = pick(8); i > 0; --i) {
            UfrxOccurrence o;
            o.occurrence_id = pick(keys);
            o.reference_id = pick(3);
            in.ufrx.occurrences.push_back(o);
        }
        AssemblyRecords records;
        for (std::uint32_t i = pick(8); i > 0; --i) {
            OccurrenceIdentityRecord r;
            r.occurrence_id = pick(keys);
            records.identities.push_back(r);
        }
        for (std::uint32_t i = pick(8); i > 0; --i) {
            OccurrencePlacementRecord r;
            r.occurrence_id = pick(keys);
            r.transform_cm = PlacementMatrix::identity();
            // About one placement in six gets an x translation that overflows once converted to
            // millimetres.
            r.transform_cm.at(0, 3) = pick(5) == 0 ? 1e308 : 1.5;
            records.placements.push_back(r);
        }
        // The literal join reads the inspection before join_assembly_occurrences fills
        // in.occurrences and in.diagnostics.
        const Expected expected = literal_join(in.ufrx, records);
        join_assembly_occurrences(in, records);

        Expected got;
        for (const AssemblyOccurrence& o : in.occurrences) {
            got.statuses.emplace_back(word(o.status));
            got.suppressed.push_back(o.suppressed);
            got.has_identity.push_back(o.identity.has_value());
            got.has_placement.push_back(o.placement.has_value());
            // A local millimetre transform exists exactly for resolved occurrences;
            // invalid_transform occurrences have none.
            EXPECT_EQ(o.local_transform_mm.has_value(), o.status == OccurrenceStatus::resolved);
        }
        for (const Diagnostic& d : in.diagnostics) got.warnings.push_back(d.message);
        ASSERT_EQ(got.statuses, expected.statuses) << "round " << round;
        ASSERT_EQ(got.suppressed, expected.suppressed) << "round " << round;
        ASSERT_EQ(got.has_identity, expected.has_identity) << "round " << round;
        ASSERT_EQ(got.has_placement, expected.has_placement) << "round " << round;
        // Warnings must match in both text and order, not merely as a set.
        ASSERT_EQ(got.warnings, expected.warnings) << "round " << round;
    }
}

}  // namespace
}  // namespace plenwick::assembly
