/*
 * Checks an entity table against the model invariants and builds a model only when none is broken.
 * kind_references lists a kind's reference fields, and for_each_reference joins them with the
 * attribute and the field references. The checks walk the table in order, testing each entity's
 * index, references and span, and then the diagnostics. Each check stops at the first violation
 * and reports it as a SabModelError, whose text build_sab_model turns into an Error.
 */
#include "solid/sab/sab_model.hpp"

#include <fmt/format.h>

#include "solid/sab/overload.hpp"

namespace plenwick::sab {

namespace {

constexpr const char* kIndexMismatch = "entity at index {} declares index {}";
constexpr const char* kReferenceOutside = "ACIS reference ${} is outside a model of {} entities";
constexpr const char* kInvalidSpan = "invalid source byte domain or range";
constexpr const char* kTargetOutside = "diagnostic target {} is outside a model of {} entities";

// Fills at most seven values, the array's size; Coedge, the longest list, uses all seven.
KindReferences of(std::initializer_list<std::int64_t> refs) {
    KindReferences k;
    for (std::int64_t r : refs) k.values[k.count++] = r;
    return k;
}

// An absent span passes; a present one needs a domain and end >= start, so start 10 with end 10
// passes.
bool span_ok(const std::optional<SourceSpan>& span) {
    return !span || (!span->domain.empty() && span->end >= span->start);
}

// -1 is the one allowed negative: with n = 3, the references -1, 0, 1 and 2 pass, while 3 and -2
// fail.
bool reference_inside(std::int64_t r, std::uint64_t n) {
    return r == -1 || (r >= 0 && static_cast<std::uint64_t>(r) < n);
}

std::optional<SabModelError> first_reference_outside(const SabEntity& entity, std::uint64_t n) {
    std::optional<SabModelError> found;
    for_each_reference(entity, [&](std::int64_t r) {
        // The visit cannot stop early, so once one reference is found the later ones are skipped,
        // which keeps the first in visit order.
        if (!found && !reference_inside(r, n)) {
            found = SabModelError{.kind = SabModelError::Kind::ReferenceOutside, .reference = r, .entity_count = n};
        }
    });
    return found;
}

}  // namespace

std::string SabModelError::text() const {
    switch (kind) {
        case Kind::IndexMismatch: return fmt::format(kIndexMismatch, position, declared_index);
        case Kind::ReferenceOutside: return fmt::format(kReferenceOutside, reference, entity_count);
        case Kind::InvalidSpan: return kInvalidSpan;
        case Kind::TargetOutside: return fmt::format(kTargetOutside, target, entity_count);
    }
    // Reached only for a kind value outside the enumerators.
    return kInvalidSpan;
}

KindReferences kind_references(const SabKind& kind) {
    // Exact overloads win over the generic lambda, so it takes only the kinds not listed, each
    // giving just its leading reference.
    return visit_kind(
        Overload{
            [](const Raw&) { return KindReferences{}; },
            [](const Transform&) { return KindReferences{}; },
            [](const Body& b) { return of({b.leading, b.lump, b.wire, b.transform}); },
            [](const Lump& l) { return of({l.leading, l.next_lump, l.shell, l.body}); },
            [](const Shell& s) { return of({s.leading, s.next_shell, s.subshell, s.face, s.wire, s.lump}); },
            [](const Face& f) { return of({f.leading, f.next_face, f.loop, f.shell, f.subshell, f.surface}); },
            [](const Loop& l) { return of({l.leading, l.next_loop, l.coedge, l.face}); },
            [](const Coedge& c) {
                return of({c.leading, c.next_coedge, c.previous_coedge, c.partner_coedge, c.edge, c.loop, c.pcurve});
            },
            [](const Edge& e) { return of({e.leading, e.start_vertex, e.end_vertex, e.coedge, e.curve}); },
            [](const Vertex& v) { return of({v.leading, v.edge, v.point}); },
            [](const auto& geometry) { return of({geometry.leading}); },
        },
        kind);
}

std::vector<std::int64_t> entity_references(const SabEntity& entity) {
    std::vector<std::int64_t> refs;
    for_each_reference(entity, [&](std::int64_t r) { refs.push_back(r); });
    return refs;
}

std::optional<SabModelError> find_reference_outside(std::span<const SabEntity> entities,
                                                    std::uint64_t entity_count) {
    for (const SabEntity& e : entities) {
        // Tests references only, not indices or spans.
        if (auto error = first_reference_outside(e, entity_count)) return error;
    }
    return std::nullopt;
}

std::optional<SabModelError> check_sab_model(std::span<const SabEntity> entities,
                                             std::span<const SabDiagnostic> diagnostics) {
    const std::uint64_t n = entities.size();
    for (std::uint64_t k = 0; k < n; ++k) {
        const SabEntity& e = entities[k];
        // Position and declared index must agree: an entity at position 2 that declares 3 gives
        // IndexMismatch with position 2 and declared 3. This check runs before the entity's
        // references and span are tested.
        if (e.common.index != k) {
            return SabModelError{
                .kind = SabModelError::Kind::IndexMismatch, .position = k, .declared_index = e.common.index};
        }
        if (auto error = first_reference_outside(e, n)) return error;
        if (!span_ok(e.common.source_span)) return SabModelError{.kind = SabModelError::Kind::InvalidSpan};
    }
    // Diagnostics are checked only once every entity has passed.
    return check_sab_diagnostics(diagnostics, n);
}

std::optional<SabModelError> check_sab_diagnostics(std::span<const SabDiagnostic> diagnostics,
                                                   std::uint64_t n) {
    for (const SabDiagnostic& d : diagnostics) {
        if (!span_ok(d.span)) return SabModelError{.kind = SabModelError::Kind::InvalidSpan};
        // An absent target passes; a target equal to n is already outside.
        if (d.target && *d.target >= n) {
            return SabModelError{.kind = SabModelError::Kind::TargetOutside, .target = *d.target, .entity_count = n};
        }
    }
    return std::nullopt;
}

Result<SabModel> build_sab_model(SabMetadata metadata, std::vector<SabEntity> entities,
                                 std::vector<SabDiagnostic> diagnostics) {
    // The error's kind and fields are lost; only its text is kept.
    if (auto error = check_sab_model(entities, diagnostics)) return Error(error->text());
    return SabModel{std::move(metadata), std::move(entities), std::move(diagnostics)};
}

}  // namespace plenwick::sab
