/*
 * Reads a Meta stream's plain header and, for the full parse, its compressed body. read_meta_mark
 * is shared by all three entry points. The probe reads only the mark, skips the header words, and
 * takes the name and segment id. meta_compressed_body reads the whole header only to learn where
 * the body starts. parse_meta_stream reads the header, inflates the rest under both the per-body
 * cap and the running budget, and then hands the inflated bytes to parse_meta_body.
 */
#include "storage/rse/meta_stream.hpp"

#include "base/struct_reader.hpp"
#include "storage/fail.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/meta_internal.hpp"

namespace plenwick::rse {

namespace {
constexpr std::string_view kUnsupportedProfile = "unsupported RSe meta profile";
// The eight u16 header words skipped by the probe; this must match the size of header_words read
// in read_meta_header.
constexpr std::uint64_t kHeaderWordBytes = 16;
}  // namespace

namespace detail {

Status read_meta_mark(StructReader& r) {
    PW_ASSIGN_OR_RETURN(std::string mark, r.read_str8());
    // A wrong mark and a wrong version give the same message.
    if (mark != kMetaFormatMark) return fail(kUnsupportedProfile);
    PW_ASSIGN_OR_RETURN(std::uint16_t version, r.read_u16());
    if (version != kMetaVersion) return fail(kUnsupportedProfile);
    return Ok{};
}

Status read_meta_header(StructReader& r, MetaStream& meta) {
    PW_TRY(read_meta_mark(r));
    for (auto& w : meta.header_words) { PW_ASSIGN_OR_RETURN(w, r.read_u16()); }
    PW_ASSIGN_OR_RETURN(meta.display_name, r.read_str16());
    PW_ASSIGN_OR_RETURN(meta.segment_id, r.read_guid_bytes());
    for (auto& w : meta.state_words) { PW_ASSIGN_OR_RETURN(w, r.read_u32()); }
    for (auto& t : meta.timestamps) { PW_ASSIGN_OR_RETURN(t, r.read_str8()); }
    PW_ASSIGN_OR_RETURN(meta.body_form, r.read_u8());
    // The body starts right after the body_form byte; every byte from here on is compressed.
    meta.body_offset = r.pos();
    return Ok{};
}

}  // namespace detail

Result<MetaIdentity> probe_meta_header(ByteView stream) {
    StructReader r(stream);
    PW_TRY(detail::read_meta_mark(r));
    PW_TRY(r.skip_bytes(kHeaderWordBytes));
    MetaIdentity id;
    PW_ASSIGN_OR_RETURN(id.display_name, r.read_str16());
    PW_ASSIGN_OR_RETURN(id.segment_id, r.read_guid_bytes());
    return id;
}

Result<ByteView> meta_compressed_body(ByteView stream) {
    StructReader r(stream);
    MetaStream header;
    PW_TRY(detail::read_meta_header(r, header));
    return stream.subspan(header.body_offset);
}

Result<MetaStream> parse_meta_stream(ByteView stream, const MetaLimits& limits, std::uint64_t& inflation_budget,
                                     std::uint64_t& work, const MetaParseOptions& options) {
    StructReader r(stream);
    MetaStream meta;
    PW_TRY(detail::read_meta_header(r, meta));
    // Inflation is capped per body by max_inflated_bytes and is also charged to the caller's
    // running inflation_budget.
    PW_ASSIGN_OR_RETURN(InflatedStream body,
                        decompress_stream(stream.subspan(meta.body_offset), limits.max_inflated_bytes,
                                          inflation_budget));
    meta.codec = body.codec;
    meta.inflated_length = body.bytes.size();
    PW_TRY(detail::parse_meta_body(body.bytes, limits, work, options, meta));
    return meta;
}

Result<MetaStream> parse_meta_stream_default(ByteView stream, const MetaLimits& limits) {
    std::uint64_t inflation_budget = limits.max_inflated_bytes;
    // UINT64_MAX leaves the work budget effectively unlimited for this single call.
    std::uint64_t work = UINT64_MAX;
    return parse_meta_stream(stream, limits, inflation_budget, work, MetaParseOptions{});
}

}  // namespace plenwick::rse
