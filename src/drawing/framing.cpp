/*
 * Table-driven checks keyed by segment major. Each supported major has one framing profile, and
 * every other query starts from that lookup, so a major absent from kFramingProfiles is refused
 * everywhere. check_drawing_b_stream validates only the 18-byte envelope and the codec's leading
 * signature. It returns the body still compressed and leaves inflating it to the caller.
 */
#include "drawing/framing.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "drawing/class_ids.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/segment_reader.hpp"

namespace plenwick::drawing {

namespace {

// header_word is the little-endian u16 expected at stream offset 16; zstd chooses which codec
// signature the body must start with.
struct FramingProfile {
    std::uint8_t major;
    std::string_view name;
    bool zstd;
    std::uint16_t header_word;
};

constexpr std::array<FramingProfile, 6> kFramingProfiles = {{
    {23, "idw-rse31-meta8-major23-zlib-framing-v1", false, 0x0104},
    {24, "idw-rse31-meta8-major24-zlib-framing-v1", false, 0x0104},
    {26, "idw-rse31-meta8-major26-zlib-framing-v1", false, 0x0104},
    {28, "idw-rse31-meta8-major28-zlib-framing-v1", false, 0x0104},
    {29, "idw-rse31-meta8-major29-zlib-framing-v1", false, 0x0104},
    {31, "idw-rse31-meta8-major31-zstd-framing-v3", true, rse::kBulkEnvelopeCodec},
}};

// Admitted at every supported major.
constexpr std::array<std::string_view, 7> kCommonSegmentTypes = {
    "DlDirectorySegmentType", "DlDocDcSegmentType",   "DlSheetDcSegmentType", "DlSheetDlSegmentType",
    "DlSheetSmSegmentType",   "DlBRxSegmentType",     "AppSegmentType",
};
// Spelled without the "Type" suffix; framed at majors 24 and 31 only.
constexpr std::string_view kAttributeSegmentType = "FBAttributeSegment";

struct AdmittedClass {
    GuidBytes id;
    bool at_26;
    bool at_28;
};

// at_26 and at_28 say at which of the two majors a listed class is admitted; two entries are
// admitted at 26 only.
constexpr std::array<AdmittedClass, 7> kAdmittedClasses = {{
    {class_id("afd5ceeb-11d1-e071-0008-87a406e5dc09"), true, true},
    {class_id("d3a55702-11d1-ebbb-62ae-0297584063da"), true, true},
    {class_id("025e3388-4cbb-8851-7d1c-b0876dcb2a07"), true, true},
    {class_id("69c12b31-11d2-1c34-6000-1c9feb49cdb0"), true, true},
    {class_id("6589a70e-11d1-a4a7-6000-2fa5602d6bb0"), true, false},
    {class_id("4e52b139-11d1-d3ba-6000-46bead9287b0"), true, true},
    {class_id("05a6bf7b-45c2-fb50-9998-0ab04f9c8c86"), true, false},
}};

// Returns a pointer into the static table, or null when the major has no profile.
const FramingProfile* framing_profile(std::uint8_t major) {
    auto it = std::ranges::find(kFramingProfiles, major, &FramingProfile::major);
    return it == kFramingProfiles.end() ? nullptr : &*it;
}

// RFC 1950 header: deflate with a 32 KiB window, no preset dictionary, and
// the check bits that make the first two bytes a multiple of 31.
bool zlib_header_ok(ByteView body) {
    if (body.size() < 2) return false;
    const unsigned cmf = body[0], flg = body[1];
    // Example: 78 9C gives 0x789C = 30876 = 31 × 996 and passes; a flag byte with 0x20 set asks
    // for a preset dictionary and fails.
    return cmf == 0x78 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
}

bool zstd_magic_ok(ByteView body) {
    // These four bytes are the Zstandard frame magic number as stored little-endian.
    return body.size() >= 4 && body[0] == 0x28 && body[1] == 0xB5 && body[2] == 0x2F && body[3] == 0xFD;
}

}  // namespace

bool is_supported_drawing_major(std::uint8_t major) { return framing_profile(major) != nullptr; }

bool drawing_segment_type_known(std::string_view type_name, std::uint8_t major) {
    if (!is_supported_drawing_major(major)) return false;
    if (std::ranges::find(kCommonSegmentTypes, type_name) != kCommonSegmentTypes.end()) return true;
    // The attribute type is tested apart from the common list because only majors 24 and 31 admit
    // it.
    return type_name == kAttributeSegmentType && (major == 24 || major == 31);
}

std::string_view framing_profile_name(std::uint8_t major) {
    const FramingProfile* p = framing_profile(major);
    return p ? p->name : std::string_view();
}

Result<ByteView> check_drawing_b_stream(ByteView stream, std::uint8_t major) {
    const FramingProfile* p = framing_profile(major);
    if (!p) return Error(std::string(kUnsupportedBStreamMajor));
    // The length test comes first, so the word load at offsets 16 and 17 stays within the stream.
    if (stream.size() < kDrawingBulkHeaderBytes ||
        !std::equal(rse::kBulkEnvelopeGuid.begin(), rse::kBulkEnvelopeGuid.end(), stream.begin()) ||
        load_u16le(stream.data() + 16) != p->header_word)
        return Error(fmt::format(fmt::runtime(kUnsupportedBStreamHeader), major));
    ByteView body = stream.subspan(kDrawingBulkHeaderBytes);
    // Only the body's opening bytes are checked; a body that starts correctly but is damaged
    // further on still passes here.
    if (!(p->zstd ? zstd_magic_ok(body) : zlib_header_ok(body)))
        return Error(fmt::format(fmt::runtime(kUnsupportedBStreamCodec), major));
    return body;
}

bool class_guid_admitted(bool admits_any_class, std::uint8_t major, const GuidBytes& class_id) {
    if (admits_any_class) return true;
    // Without the any-class override, only majors 26 and 28 admit anything, and then only classes
    // listed in kAdmittedClasses.
    if (major != 26 && major != 28) return false;
    auto it = std::ranges::find(kAdmittedClasses, class_id, &AdmittedClass::id);
    if (it == kAdmittedClasses.end()) return false;
    return major == 26 ? it->at_26 : it->at_28;
}

// The segment reader's drawing rules: DC entries for the DC segments (the
// document's with the larger type table), the defaults for every other
// drawing type at every major (no Meta6 block in section 6).
rse::MetaParseOptions classify_dl_segment_type(std::string_view type_name) {
    return rse::meta_options_for(rse::SegmentReader::drawing, type_name, 0);
}

}  // namespace plenwick::drawing
