/*
 * Parses the inflated Meta body, which is read from both ends. From the front come seven u16
 * header words, then four forward sections. Each forward section is a count, that many fixed-size
 * elements and a span word. From the back come the 16-byte terminal id and the sections that
 * walk_backward_sections finds. Sections 1 and 4 are split into record words and type records,
 * section 2 is copied into kept_sections, and section 3 is only checked. The backward walk must
 * end exactly at the position of section 4's span word, so the two halves join with no gap or
 * overlap.
 */
#include <fmt/format.h>

#include "storage/fail.hpp"
#include "storage/rse/meta_internal.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::rse::detail {

namespace {

// One forward section's tag and the fixed byte size of each of its elements; its span word must
// equal count * element_bytes + 4.
struct ForwardSection {
    std::uint32_t tag;
    std::uint64_t element_bytes;
};
// Read in this order; only the last entry's span position is compared with the backward walk, so
// section 4 must stay last.
constexpr ForwardSection kForwardSections[] = {{1, 4}, {2, 10}, {3, 28}, {4, 28}};

// elements holds exactly count * 4 bytes here, so each element becomes one little-endian word.
void split_record_words(ByteView elements, MetaStream& meta) {
    meta.record_words.resize(elements.size() / 4);
    for (std::size_t i = 0; i < meta.record_words.size(); ++i) {
        meta.record_words[i] = load_u32le(elements.data() + 4 * i);
    }
}

// Each 28-byte record holds a 16-byte GUID, then little-endian fields: u16 at 16, u32 at 18, u16
// at 22 and u32 at 24.
void split_type_table(ByteView elements, MetaStream& meta) {
    meta.type_table.resize(elements.size() / 28);
    for (std::size_t i = 0; i < meta.type_table.size(); ++i) {
        const std::uint8_t* p = elements.data() + 28 * i;
        MetaTypeRecord& t = meta.type_table[i];
        std::copy(p, p + 16, t.guid.begin());
        t.word0 = load_u16le(p + 16);
        t.dependency_count = load_u32le(p + 18);
        t.word2 = load_u16le(p + 22);
        t.word3 = load_u32le(p + 24);
    }
}

// Reads one forward section; returns the position of its span word.
Result<std::uint64_t> read_forward_section(StructReader& r, const ForwardSection& s, const MetaLimits& limits,
                                           std::uint64_t& work, const MetaParseOptions& options,
                                           MetaStream& meta) {
    PW_ASSIGN_OR_RETURN(std::uint32_t count, r.read_count(limits.max_records));
    PW_TRY(charge_work(work, count));
    // Checked before the bytes are taken, so an oversized type table fails with its own message
    // rather than as truncation; with 4096 as the limit, a count of 4097 is refused.
    if (s.tag == 4 && count > options.type_table_limit) {
        return Error(fmt::format("RSe type table exceeds {}", options.type_table_limit));
    }
    const std::uint64_t offset = r.pos();
    // The count is widened before multiplying, so 0xFFFFFFFF * 28 cannot wrap round to a small
    // length.
    PW_ASSIGN_OR_RETURN(ByteView elements, r.take_bytes(std::uint64_t{count} * s.element_bytes));
    if (options.keep_raw_sections) {
        // The raw copy covers only the element bytes, from offset up to the cursor before the span
        // word.
        meta.raw_sections.push_back(copy_section(s.tag, count, r.data(), offset, r.pos()));
    }
    switch (s.tag) {
        case 1:
            split_record_words(elements, meta);
            meta.record_words_offset = offset;
            break;
        case 2:
            meta.kept_sections.push_back(copy_section(s.tag, count, r.data(), offset, r.pos()));
            break;
        case 4:
            split_type_table(elements, meta);
            meta.type_table_offset = offset;
            break;
        default:
            break;
    }
    // This position is taken before the span is read, and it is what the caller compares with the
    // start of section 5.
    const std::uint64_t span_position = r.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t span, r.read_u32());
    // For example, tag 2 with 3 elements needs a span of 3 * 10 + 4 = 34.
    if (span != std::uint64_t{count} * s.element_bytes + 4) {
        return fail("RSe forward section span mismatch");
    }
    return span_position;
}

}  // namespace

Status parse_meta_body(ByteView body, const MetaLimits& limits, std::uint64_t& work,
                       const MetaParseOptions& options, MetaStream& meta) {
    StructReader r(body);
    for (auto& w : meta.body_header_words) { PW_ASSIGN_OR_RETURN(w, r.read_u16()); }
    std::uint64_t type_footer = 0;
    for (const ForwardSection& s : kForwardSections) {
        PW_ASSIGN_OR_RETURN(type_footer, read_forward_section(r, s, limits, work, options, meta));
    }
    // The terminal id must lie wholly after the forward sections.
    if (r.remaining() < kTerminalIdBytes) return fail("truncated meta terminal id");
    // The id is taken from the body's last 16 bytes, not from the cursor; the check above only
    // ensures those bytes lie after the forward sections.
    std::copy(body.end() - kTerminalIdBytes, body.end(), meta.terminal_id.begin());
    PW_ASSIGN_OR_RETURN(std::uint64_t section5_start, walk_backward_sections(body, limits, work, options, meta));
    if (section5_start != type_footer) {
        return fail("meta section chain does not join type footer");
    }
    return Ok{};
}

}  // namespace plenwick::rse::detail
