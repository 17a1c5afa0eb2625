/*
 * Parses the typed kernel carrier of one bulk record inside an inflated body. The carrier is a
 * fixed little-endian header at the payload start, a footer at the payload end whose size depends
 * on the segment major, and the kernel bytes between them. Header fields are loaded directly once
 * the length check passes, while read_footer checks each footer field as it reads it. The result
 * pairs the carrier, whose offsets point into the body, with the header and its evidence range.
 */
#include "inspect/kernel_carrier.hpp"

#include <fmt/format.h>

#include "base/struct_reader.hpp"
#include "inspect/evidence_domains.hpp"

namespace plenwick::inspect {

namespace {

constexpr std::uint32_t kFooterTerminator = 0xFFFFFFFFu;

// Stored order: u32 key, u8 Boolean, u32 delta state, an optional zero padding byte, u32 history
// reference, u32 terminator; 17 bytes, or 18 with padding.
struct Footer {
    std::uint32_t selected_key = 0;
    bool enabled = false;
    std::uint32_t delta_state = 0;
    std::uint32_t history_reference = 0;
};

// The checks run in stored order, so the first offending byte names the error.
Result<Footer> read_footer(ByteView bytes, bool versioned) {
    StructReader r(bytes);
    Footer f;
    PW_ASSIGN_OR_RETURN(f.selected_key, r.read_u32());
    PW_ASSIGN_OR_RETURN(std::uint8_t enabled, r.read_u8());
    // Only 0 and 1 are accepted as the Boolean byte.
    if (enabled > 1) return Error(std::string(kInvalidCarrierBoolean));
    f.enabled = enabled == 1;
    PW_ASSIGN_OR_RETURN(f.delta_state, r.read_u32());
    if (versioned) {
        PW_ASSIGN_OR_RETURN(std::uint8_t padding, r.read_u8());
        if (padding != 0) return Error(std::string(kInvalidCarrierPadding));
    }
    PW_ASSIGN_OR_RETURN(f.history_reference, r.read_u32());
    PW_ASSIGN_OR_RETURN(std::uint32_t terminator, r.read_u32());
    if (terminator != kFooterTerminator) return Error(std::string(kInvalidCarrierFooter));
    return f;
}

}  // namespace

Result<std::pair<KernelCarrier, CarrierHeader>> parse_typed_kernel_carrier(ByteView body,
                                                                            const rse::BulkRecord& record,
                                                                            const CarrierContext& context) {
    const std::uint64_t footer_bytes = carrier_footer_bytes(context.segment_major);
    const std::uint64_t start = record.payload_start;
    const std::uint64_t end = record.payload_end;
    if (end < start || end > body.size()) internal_fault("bulk record outside its body");
    // The payload must hold at least the header and the footer, and an empty kernel between them
    // is allowed: with an 18-byte footer the minimum is 14 + 18 = 32 bytes.
    if (end - start < kCarrierHeaderBytes + footer_bytes) return Error(std::string(kTruncatedCarrier));

    const std::uint8_t* p = body.data() + start;
    CarrierHeader header;
    // Header layout: state at byte 0, kind at 4, value at 6, schema at 10, ending at 14.
    header.state = load_u32le(p);
    header.kind = load_u16le(p + 4);
    header.value = load_u32le(p + 6);
    header.schema = load_u32le(p + 10);
    header.source = inflated_evidence(context.source_id, context.stream, start, start + kCarrierHeaderBytes);

    PW_ASSIGN_OR_RETURN(Footer footer,
                        read_footer(body.subspan(end - footer_bytes, footer_bytes), footer_bytes == 18));

    KernelCarrier carrier;
    carrier.stream = std::string(context.stream);
    carrier.source_id = SharedText(fmt::format("{}:{}:inflated", context.source_id.view(), context.stream));
    carrier.record_ordinal = record.ordinal;
    carrier.segment_major = context.segment_major;
    // Example: payload 100..200 with an 18-byte footer gives kernel bytes 114..182.
    carrier.kernel_offset = start + kCarrierHeaderBytes;
    carrier.kernel_end = end - footer_bytes;
    carrier.codec = std::string(context.codec);
    // The size of the whole inflated body, not of this record.
    carrier.expanded_bytes = body.size();
    carrier.meta_expanded_bytes = context.meta_expanded_bytes;
    carrier.selected_key = footer.selected_key;
    carrier.enabled = footer.enabled;
    carrier.delta_state = footer.delta_state;
    carrier.history_reference = footer.history_reference;
    return std::pair{std::move(carrier), std::move(header)};
}

}  // namespace plenwick::inspect
