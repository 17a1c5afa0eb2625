// SabModel: a solid as metadata, a dense entity table that refers to itself
// by index, and the diagnostics gathered while it was made. Every model in the
// system is built through build_sab_model, which refuses one that breaks the
// table's invariants, so consumers can index without checking.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "solid/sab/sab_entity.hpp"

namespace plenwick::sab {

struct SabModel {
    SabMetadata metadata;
    std::vector<SabEntity> entities;
    std::vector<SabDiagnostic> diagnostics;
};

struct SabModelError {
    enum class Kind : std::uint8_t { IndexMismatch, ReferenceOutside, InvalidSpan, TargetOutside };
    Kind kind = Kind::InvalidSpan;
    std::uint64_t position = 0;        // IndexMismatch
    std::uint64_t declared_index = 0;  // IndexMismatch
    std::int64_t reference = 0;        // ReferenceOutside
    std::uint64_t target = 0;          // TargetOutside
    std::uint64_t entity_count = 0;    // ReferenceOutside, TargetOutside

    std::string text() const;
    bool operator==(const SabModelError&) const = default;
};

// The reference fields of an entity's kind, in field order.
struct KindReferences {
    std::array<std::int64_t, 7> values{};
    std::size_t count = 0;
    std::span<const std::int64_t> view() const { return {values.data(), count}; }
};
KindReferences kind_references(const SabKind& kind);

// Every reference an entity holds: its attribute, each Reference among its
// fields in stored order, then its kind's reference fields. A typed entity's
// references therefore appear twice, which does no harm to checking.
template <class Visit>
void for_each_reference(const SabEntity& entity, Visit&& visit) {
    visit(entity.common.attribute);
    for (const SabFieldValue& v : entity.common.fields) {
        if (const auto* r = std::get_if<field::Reference>(&v)) visit(r->index);
    }
    const KindReferences kind = kind_references(entity.kind);
    for (std::int64_t r : kind.view()) visit(r);
}
std::vector<std::int64_t> entity_references(const SabEntity& entity);

// The least and the greatest reference of the entities added so far: lets a
// builder that sees each entity as it is made tell, without walking the table
// again, that every reference is -1 or names one of its entities.
struct ReferenceRange {
    std::int64_t least = -1;
    std::int64_t greatest = -1;

    void add(const SabEntity& entity) {
        for_each_reference(entity, [this](std::int64_t r) {
            least = std::min(least, r);
            greatest = std::max(greatest, r);
        });
    }
    bool inside(std::uint64_t entity_count) const {
        return least >= -1 && (greatest < 0 || static_cast<std::uint64_t>(greatest) < entity_count);
    }
};

// The first reference of `entities` that is neither -1 nor below `entity_count`.
std::optional<SabModelError> find_reference_outside(std::span<const SabEntity> entities,
                                                    std::uint64_t entity_count);
// The first violation of the model invariants, in table order, then diagnostics.
std::optional<SabModelError> check_sab_model(std::span<const SabEntity> entities,
                                             std::span<const SabDiagnostic> diagnostics);
// The first violation among the diagnostics of a model of `entity_count` entities.
std::optional<SabModelError> check_sab_diagnostics(std::span<const SabDiagnostic> diagnostics,
                                                   std::uint64_t entity_count);
// The model holding exactly its inputs, or the first violation's text.
Result<SabModel> build_sab_model(SabMetadata metadata, std::vector<SabEntity> entities,
                                 std::vector<SabDiagnostic> diagnostics);

}  // namespace plenwick::sab
