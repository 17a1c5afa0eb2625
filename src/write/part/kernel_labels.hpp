// Kernel labels: the analytic solid's SAB as a part stores it. The fresh SAB
// of the solid library is spliced, never re-encoded: each labelled entity's
// null attribute reference is pointed at a new custom attribute record, the
// header's history flag is set and a history section is appended before the
// end marker. The part keeps two labellings of one model (source and result
// pass) that differ only in their history sections.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/struct_writer.hpp"
#include "solid/author/analytic_solid.hpp"
#include "solid/sab/sab_model.hpp"

namespace plenwick::write {

inline constexpr std::string_view kFreshTopologyCensus = "fresh topology census differs";
inline constexpr std::string_view kFreshBodyBudget = "fresh body/entity budget differs";
inline constexpr std::string_view kFreshHasAttributes = "fresh entity has attributes";
inline constexpr std::string_view kFreshSpanAbsent = "fresh entity span absent";
inline constexpr std::string_view kFreshAttributeFraming = "fresh attribute framing differs";
inline constexpr std::string_view kFreshSabFraming = "fresh SAB framing differs";
inline constexpr std::string_view kLabelledByteBudget = "labelled SAB byte budget exceeded";
inline constexpr std::string_view kLabelledCensus = "labelled analytic census differs";
inline constexpr std::string_view kGenerationTag = "INV_NMX_GEN_TAG";
inline constexpr std::string_view kEntityQuality = "INV_MIX_CRE_ENTITY_QUALITY";

enum class LabelPass : std::uint8_t { source = 0, result = 1 };

struct LabelledSab {
    Bytes bytes;
    std::uint32_t census = 0;  // generation tags written
};

// The SAB tokens both writers put by hand around spliced or empty models: a
// four-byte integer (tag 4), a reference (tag 12), each of a list.
void put_sab_int(StructWriter& out, std::int32_t v);
void put_sab_ref(StructWriter& out, std::int32_t v);
void put_sab_ints(StructWriter& out, std::initializer_list<std::int32_t> values);
void put_sab_refs(StructWriter& out, std::initializer_list<std::int32_t> values);
// Identifier tokens: every "-"-separated piece but the last as tag 14, the last as tag 13.
void put_sab_identifier(StructWriter& out, std::string_view name);
// A tag-7 string of at most 255 bytes.
void put_sab_short_string(StructWriter& out, std::string_view text);
// The history section for `entities` entities; `b` is the result pass's count.
void write_history_section(StructWriter& out, std::uint64_t entities, LabelPass pass, std::int32_t b);
std::uint64_t count_custom_attributes(std::span<const sab::SabEntity> entities);

Result<LabelledSab> label_analytic_sab(const sab::SabModel& model, const author::Solid& solid, LabelPass pass);

}  // namespace plenwick::write
