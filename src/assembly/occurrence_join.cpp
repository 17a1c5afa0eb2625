/*
 * Binds UFRx occurrences to references and to identity and placement records through four
 * UniqueIndex maps built first. A warning pass then checks reference counts and finds records that
 * no single occurrence claims, while the record lists are still whole. The main pass then moves or
 * copies records into each new occurrence. Each occurrence's status is the first step that fails,
 * in the order occurrence id, reference, identity, placement, transform.
 */
#include "assembly/occurrence_join.hpp"

#include <fmt/format.h>
#include <unordered_map>

namespace plenwick::assembly {

namespace {

constexpr const char* kReferenceCountMessage = "reference {} is duplicated or occurrence count disagrees";
constexpr const char* kUnjoinedMessage = "{} occurrence {} has no unique UFRx owner";
constexpr std::uint32_t kSuppressedBit = 0x2000;
constexpr double kMillimetersPerCentimeter = 10.0;

// Key -> position of the only item with that key; keys met twice are dropped.
class UniqueIndex {
public:
    template <class Items, class Key>
    UniqueIndex(const Items& items, Key key) {
        map_.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            // A second insertion marks the key as duplicate and later ones leave the mark, so keys
            // [7, 9, 7] leave only 9, at position 1, after the erase.
            auto [it, inserted] = map_.try_emplace(key(items[i]), i);
            if (!inserted) it->second = kDuplicate;
        }
        std::erase_if(map_, [](const auto& entry) { return entry.second == kDuplicate; });
    }
    const std::size_t* find(std::uint32_t key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    bool contains(std::uint32_t key) const { return map_.contains(key); }

private:
    static constexpr std::size_t kDuplicate = SIZE_MAX;
    std::unordered_map<std::uint32_t, std::size_t> map_;
};

std::optional<PlacementMatrix> millimeter_transform(const PlacementMatrix& transform_cm) {
    PlacementMatrix mm = transform_cm;
    // Only the translation column, rows 0 to 2 of column 3, is scaled: a 1.5 cm offset becomes 15
    // mm and the rotation part is unchanged.
    for (int row = 0; row < 3; ++row) mm.at(row, 3) *= kMillimetersPerCentimeter;
    if (!validate_placement(mm)) return std::nullopt;
    return mm;
}

// A bound record, moved out when this occurrence is its only user.
template <class Record>
std::optional<Record> bound(std::vector<Record>& records, const std::size_t* at, bool sole_user) {
    if (!at) return std::nullopt;
    // When the occurrence id is shared, several occurrences look up the same record, so each gets
    // its own copy.
    if (sole_user) return std::move(records[*at]);
    return records[*at];
}

void warn(std::vector<Diagnostic>& out, std::string_view code, std::string message, std::optional<Evidence> source) {
    out.push_back(new_diagnostic_owned(code, kSeverityWarning, std::move(message), std::move(source)));
}

}  // namespace

void join_assembly_occurrences(AssemblyInspection& inspection, AssemblyRecords records) {
    const UfrxDocument& ufrx = inspection.ufrx;
    auto by_reference_id = [](const auto& item) { return item.reference_id; };
    auto by_occurrence_id = [](const auto& item) { return item.occurrence_id; };
    const UniqueIndex references(ufrx.references, by_reference_id);
    const UniqueIndex occurrences(ufrx.occurrences, by_occurrence_id);
    const UniqueIndex identities(records.identities, by_occurrence_id);
    const UniqueIndex placements(records.placements, by_occurrence_id);

    // Warnings that name records are noted before the records move into occurrences.
    std::vector<Diagnostic> warnings;
    std::unordered_map<std::uint32_t, std::uint64_t> uses;
    // One pass counts the occurrences per reference id, so checking each reference afterwards
    // costs one lookup.
    for (const UfrxOccurrence& o : ufrx.occurrences) ++uses[o.reference_id];
    const SpanOrigin ufrx_origin{inspection.source_id, kUfrxStreamPath};
    for (const UfrxReference& r : ufrx.references) {
        auto used = uses.find(r.reference_id);
        const std::uint64_t count = used == uses.end() ? 0 : used->second;
        // A duplicated reference id fails the first test for every copy, so two references with id
        // 4 give two warnings.
        if (!references.contains(r.reference_id) || count != r.occurrence_count)
            warn(warnings, kReferenceCountCode, fmt::format(kReferenceCountMessage, r.reference_id),
                 ufrx_origin.evidence(r.source));
    }
    // contains is also false for an occurrence id shared by several UFRx occurrences, so records
    // for such ids are reported too, with no evidence attached.
    for (const OccurrenceIdentityRecord& rec : records.identities)
        if (!occurrences.contains(rec.occurrence_id))
            warn(warnings, kUnjoinedRecordCode, fmt::format(kUnjoinedMessage, "AmDc", rec.occurrence_id), {});
    for (const OccurrencePlacementRecord& rec : records.placements)
        if (!occurrences.contains(rec.occurrence_id))
            warn(warnings, kUnjoinedRecordCode, fmt::format(kUnjoinedMessage, "AmGraphics", rec.occurrence_id), {});

    inspection.occurrences.reserve(inspection.occurrences.size() + ufrx.occurrences.size());
    for (const UfrxOccurrence& o : ufrx.occurrences) {
        AssemblyOccurrence out;
        out.occurrence_id = o.occurrence_id;
        out.reference_id = o.reference_id;
        out.name = o.title;
        out.source = o.source;
        const bool unique = occurrences.contains(o.occurrence_id);
        const std::size_t* reference = references.find(o.reference_id);
        out.identity = bound(records.identities, identities.find(o.occurrence_id), unique);
        out.placement = bound(records.placements, placements.find(o.occurrence_id), unique);
        // Set whenever the reference is found, even when a later step leaves the occurrence
        // unresolved.
        if (reference) out.suppressed = (ufrx.references[*reference].state[0] & kSuppressedBit) != 0;

        // local_transform_mm is assigned only once identity and placement are both bound; the
        // assignment inside the last test stores the millimetre transform and checks it.
        if (!unique) out.status = OccurrenceStatus::ambiguous_occurrence;
        else if (!reference) out.status = OccurrenceStatus::unresolved_reference;
        else if (!out.identity) out.status = OccurrenceStatus::unresolved_identity;
        else if (!out.placement) out.status = OccurrenceStatus::unresolved_placement;
        else if ((out.local_transform_mm = millimeter_transform(out.placement->transform_cm)))
            out.status = OccurrenceStatus::resolved;
        else out.status = OccurrenceStatus::invalid_transform;
        inspection.occurrences.push_back(std::move(out));
    }
    // Warnings are appended after any diagnostics the inspection already held, once all
    // occurrences are built.
    for (Diagnostic& d : warnings) inspection.diagnostics.push_back(std::move(d));
}

}  // namespace plenwick::assembly
