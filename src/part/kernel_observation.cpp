/*
 * Reads a kernel carrier record from a part's B-rep segment. The header words are read through the
 * RecordWalk first, and then the payload size is checked. The SAB data between the fixed header
 * and trailer is parsed with the SAB reader under the shared work budget and checked against the
 * one accepted profile. It is then summarised, with its spans placed inside the payload. Finally
 * the walk skips over the SAB bytes and reads the trailer, so the walk's reader and the sliced
 * payload must stay aligned.
 */
#include "part/kernel_observation.hpp"

#include "base/digest.hpp"
#include "solid/sab/sab_reader.hpp"
#include "solid/sab/sab_writer.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::part::detail {

namespace {

constexpr std::uint64_t kHeaderBytes = 14;
constexpr std::uint64_t kTrailerBytes = 18;
constexpr std::uint8_t kIntegerWidth = 4;
constexpr double kUnitsScale = 10.0;
constexpr std::string_view kBodyType = "body";

// Entities without a semantic id produce nullopt instead of a value.
std::optional<std::int64_t> semantic_id(const sab::EntityCommon& common) {
    if (!common.semantic_id) return std::nullopt;
    return common.semantic_id->to_i64();
}

// Entity spans count from the start of the SAB data.
PartKernelObservation summarise(const sab::SabFile& file, ByteView sab, const ObservedSpan& kernel) {
    PartKernelObservation k;
    k.kernel_sha256 = sha256_hex(sab);
    k.kernel_source = kernel;
    k.header_strings = {file.header.product_id, file.header.kernel_version, file.header.date};
    const std::uint64_t table_end = file.history ? file.history->start : sab.size();
    k.table_source = kernel.at(file.header.header_end, table_end);
    k.table_sha256 = sha256_hex(sab.subspan(file.header.header_end, table_end - file.header.header_end));
    if (file.history) k.history_source = kernel.at(file.history->start, file.history->end);
    k.resolution_values = {file.header.resabs, file.header.resnor};
    for (const sab::SabEntity& e : file.model.entities) {
        const sab::EntityCommon& c = e.common;
        ++k.type_counts[c.type_name];
        if (c.type_name == kBodyType) k.bodies.push_back({c.index, semantic_id(c)});
        if (!c.source_span) continue;
        const ObservedSpan source = kernel.at(c.source_span->start, c.source_span->end);
        k.entities.push_back({c.type_name, c.index, semantic_id(c), source});
        if (c.type_name == kCustomAttributeType && c.raw_bytes) {
            k.custom_attributes.push_back({c.index, semantic_id(c), source, *c.raw_bytes, c.fields});
        }
    }
    return k;
}

// The trailer fields are read in stored order. The enabled byte must be 0 or 1, the padding byte
// 0, and the last word 0xFFFFFFFF; the two references are recorded without being checked.
Status read_trailer(RecordWalk& walk) {
    PW_TRY(walk.reference("carrier_self_reference"));
    PW_ASSIGN_OR_RETURN(std::uint8_t enabled, walk.byte("carrier_enabled"));
    if (enabled > 1) return Error(std::string(kCarrierBoolean));
    PW_TRY(walk.word("delta_state"));
    PW_ASSIGN_OR_RETURN(std::uint8_t padding, walk.byte("carrier_padding"));
    if (padding != 0) return Error(std::string(kCarrierPadding));
    PW_TRY(walk.reference("history_reference"));
    PW_ASSIGN_OR_RETURN(std::uint32_t terminal, walk.word("carrier_terminal"));
    if (terminal != kCarrierTerminalWord) return Error(std::string(kCarrierTerminal));
    return Ok{};
}

}  // namespace

Result<PartKernelObservation> observe_kernel_carrier(RecordWalk& walk, ByteView payload,
                                                     const ObservedSpan& payload_source, const Limits& limits,
                                                     std::uint64_t& work) {
    PW_TRY(walk.word("header_state"));
    PW_TRY(walk.small("header_id"));
    PW_TRY(walk.word("header_word_6"));
    PW_ASSIGN_OR_RETURN(std::uint32_t schema, walk.word("schema"));
    if (schema != kRecordSchema) return Error(std::string(kCarrierSchema));
    // Needs at least 32 bytes. A 100-byte payload gives SAB data at 14..82, which is 68 bytes.
    if (payload.size() < kHeaderBytes + kTrailerBytes) return Error(std::string(kTruncatedCarrier));

    const std::uint64_t sab_end = payload.size() - kTrailerBytes;
    const ByteView sab = payload.subspan(kHeaderBytes, sab_end - kHeaderBytes);
    // The SAB reader draws on the same work counter that the per-entity charge below then reduces
    // further.
    const sab::SabLimits sab_limits = sab::SabLimits::stored_kernel(limits.max_inflated_bytes, work);
    auto file = sab::read_sab(sab, payload_source.source_id.view(), sab_limits);
    if (!file.ok()) return file.error().to_error();
    PW_TRY(charge_work(work, file->model.entities.size()));
    const sab::SabHeader& h = file->header;
    // Any difference in save version, integer width or units scale rejects the carrier as a
    // profile mismatch.
    if (h.save_version != sab::kWriteSaveVersion || h.integer_width != kIntegerWidth || h.units_scale != kUnitsScale) {
        return Error(std::string(kKernelProfile));
    }
    PartKernelObservation kernel = summarise(file.value(), sab, payload_source.at(kHeaderBytes, sab_end));

    // Steps the walk over exactly the SAB bytes, so the trailer read starts where the sliced SAB
    // data ended.
    PW_TRY(walk.reader().skip_bytes(sab.size()));
    PW_TRY(read_trailer(walk));
    return kernel;
}

}  // namespace plenwick::part::detail
