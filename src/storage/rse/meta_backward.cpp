/*
 * Walks a Meta body's sections backward, from section 11 down to section 5, starting just before
 * the terminal id. Each section is a span word, a count word and a payload. A section's span word
 * gives the size of the section before it. So the walk starts from the fixed 72-byte section 11
 * and derives each earlier payload as span minus 4. Every section has its count and payload
 * checked, some are copied into the MetaStream, and the start of section 5 is returned.
 */
#include <fmt/format.h>

#include "storage/fail.hpp"
#include "storage/rse/meta6.hpp"
#include "storage/rse/meta_internal.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::rse::detail {

namespace {

constexpr std::uint64_t kSection11Bytes = 72;

// Element sizes of the backward sections whose payload must be exactly
// count elements; 0 for sections without a fixed size (5, 6, 7).
constexpr std::uint64_t element_bytes(std::uint32_t tag) {
    switch (tag) {
        case 8: return 20;
        case 9: return 19;
        case 10: return 8;
        case 11: return 4;
        default: return 0;
    }
}


// Under dc_section9, section 9 holds count entries. Each entry is 2 skipped bytes and a kind byte,
// followed by 16 bytes for kinds 1 and 2 or 8 bytes for kind 3. Example: count 2 with kinds 1 and
// 3 spans 19+11 = 30 bytes.
Status read_dc_entries(ByteView payload, std::uint32_t count) {
    StructReader r(payload);
    for (std::uint32_t i = 0; i < count; ++i) {
        PW_TRY(r.skip_bytes(2));
        PW_ASSIGN_OR_RETURN(std::uint8_t kind, r.read_u8());
        if (kind == 1 || kind == 2) {
            PW_TRY(r.skip_bytes(16));
        } else if (kind == 3) {
            PW_TRY(r.skip_bytes(8));
        } else {
            return fail("unsupported DC meta section 9 tag");
        }
    }
    return r.finish_structure();
}

struct Section {
    std::uint32_t tag;
    std::uint64_t start;  // of the preceding span word
    std::uint64_t end;    // one past the payload
    std::uint32_t prevspan;
    std::uint32_t count;
};

Status check_count(const Section& s, const MetaLimits& limits, std::uint64_t& work, const MetaParseOptions& options) {
    // Section 5's word is no count; with Meta6 blocks section 6's word
    // belongs to the block and is checked there.
    if (s.tag == 5 || (s.tag == 6 && options.meta6)) return Ok{};
    if (s.count > limits.max_records) return Error(fmt::format("meta section {} count limit exceeded", s.tag));
    return charge_work(work, s.count);
}

Status check_payload(const Section& s, ByteView body, const MetaLimits& limits, std::uint64_t& work,
                     const MetaParseOptions& options, MetaStream& meta) {
    // The payload begins after the span word and the count word.
    const std::uint64_t payload_start = s.start + 8;
    const std::uint64_t payload_length = s.end - payload_start;
    if (s.tag == 9 && options.dc_section9) {
        PW_TRY(read_dc_entries(body.subspan(payload_start, payload_length), s.count));
    } else if (std::uint64_t size = element_bytes(s.tag); size != 0 && size * s.count != payload_length) {
        return fail("meta backward section length mismatch");
    }
    if (s.tag == 6 && options.meta6) {
        // The block starts at the count word (s.start+4), so its first word is the one check_count
        // left unchecked.
        PW_TRY(parse_meta6_block(body.subspan(s.start + 4, s.end - s.start - 4), limits.max_records, work));
    } else if (s.tag == 7 || s.tag == 8 || s.tag == 10) {
        // Sections 7, 8 and 10 are copied into kept_sections whenever they reach this point.
        // raw_sections receives every section only when keep_raw_sections is set.
        meta.kept_sections.push_back(copy_section(s.tag, s.count, body, payload_start, s.end));
    }
    if (options.keep_raw_sections) {
        meta.raw_sections.push_back(copy_section(s.tag, s.count, body, payload_start, s.end));
    }
    return Ok{};
}

}  // namespace

Result<std::uint64_t> walk_backward_sections(ByteView body, const MetaLimits& limits, std::uint64_t& work,
                                             const MetaParseOptions& options, MetaStream& meta) {
    std::uint64_t end = body.size() - kTerminalIdBytes;
    std::uint64_t payload_length = kSection11Bytes;
    for (std::uint32_t tag = 11;; --tag) {
        // Guards the subtraction below: the payload and its 8 header bytes must fit before end.
        if (end < payload_length + 8) return fail("meta backward span underflow");
        Section s{tag, end - (payload_length + 8), end, 0, 0};
        s.prevspan = load_u32le(body.data() + s.start);
        s.count = load_u32le(body.data() + s.start + 4);
        PW_TRY(check_count(s, limits, work, options));
        // A span below 4 would make the next payload length wrap when 4 is subtracted.
        if (s.prevspan < 4) return fail("invalid meta backward span");
        PW_TRY(check_payload(s, body, limits, work, options, meta));
        // Section 5 ends the walk, and its start offset is the result.
        if (tag == 5) return s.start;
        end = s.start;
        // Example: a prevspan of 44 gives the earlier section a 40-byte payload, so that section
        // occupies 48 bytes ending at this section's start.
        payload_length = std::uint64_t{s.prevspan} - 4;
    }
}

}  // namespace plenwick::rse::detail
