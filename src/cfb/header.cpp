/*
 * Reads the 512-byte compound-file header into a Header. It refuses any input whose signature,
 * byte order mark, major version, sector shift, mini sector shift or mini stream cutoff is not the
 * one accepted value; for major version and shift, the matched pair is what counts. Strict mode
 * then runs check_strict, which depends on parse_header having already checked the shift and the
 * input length. Each failure returns an Error carrying one of the texts below.
 */
#include "cfb/header.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace plenwick::cfb {

namespace {

namespace h = format::header;

constexpr const char* kShortFile = "file of {} bytes is shorter than a compound-file header";
constexpr const char* kBadSignature = "not a compound file (bad signature)";
constexpr const char* kBadByteOrder = "bad byte order mark {:#06x}";
constexpr const char* kBadMajor = "unsupported major version {}";
constexpr const char* kBadShift = "sector shift {} does not suit major version {}";
constexpr const char* kBadMiniShift = "unsupported mini sector shift {}";
constexpr const char* kBadCutoff = "unsupported mini stream cutoff {}";
constexpr const char* kBadMinor = "unexpected minor version {:#06x}";
constexpr const char* kHeaderClsid = "header CLSID is not zero";
constexpr const char* kReserved = "reserved header field is not zero";
constexpr const char* kV3DirCount = "version 3 header declares {} directory sectors";
constexpr const char* kHeaderTail = "version 4 header sector has bytes after the header";
constexpr const char* kPartialSector = "file length {} is not a whole number of {}-byte sectors";
constexpr const char* kNoSectors = "file of {} bytes is shorter than its {}-byte header sector";

bool all_zero(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

// Reached only from parse_header, after the shift is known to be 9 or 12 and the input holds one
// whole sector, so the reads below stay inside data.
Status check_strict(ByteView data, std::uint16_t minor, const Header& hd) {
    const std::uint8_t* p = data.data();
    std::uint32_t sector = 1u << hd.sector_shift;
    if (minor != format::kMinorVersion) return Error(fmt::format(kBadMinor, minor));
    if (!all_zero(p + h::kClsid, 16)) return Error(kHeaderClsid);
    if (!all_zero(p + h::kReserved, 6)) return Error(kReserved);
    if (hd.major == 3 && hd.dir_sector_count != 0)
        return Error(fmt::format(kV3DirCount, hd.dir_sector_count));
    // A version 4 header sector is 4096 bytes and the header uses only its first 512, so bytes 512
    // to 4095 must be zero.
    if (hd.major == 4 && !all_zero(p + format::kHeaderBytes, sector - format::kHeaderBytes))
        return Error(kHeaderTail);
    // A version 3 input of 1000 bytes leaves 1000 % 512 = 488 bytes over and is refused here.
    // Permissive mode lets Geometry count those bytes as a cut-short last sector.
    if (data.size() % sector != 0) return Error(fmt::format(kPartialSector, data.size(), sector));
    return Ok{};
}

}  // namespace

Result<Header> parse_header(ByteView data, OpenMode mode) {
    // This check must come first: every load below lies within the first 512 bytes, and the last
    // DIFAT entry ends at 76 + 109 * 4 = 512.
    if (data.size() < format::kHeaderBytes) return Error(fmt::format(kShortFile, data.size()));
    const std::uint8_t* p = data.data();
    if (!std::equal(format::kSignature.begin(), format::kSignature.end(), p)) return Error(kBadSignature);
    std::uint16_t order = load_u16le(p + h::kByteOrder);
    if (order != format::kByteOrderMark) return Error(fmt::format(kBadByteOrder, order));
    Header hd;
    hd.major = load_u16le(p + h::kMajor);
    if (hd.major != 3 && hd.major != 4) return Error(fmt::format(kBadMajor, hd.major));
    hd.sector_shift = load_u16le(p + h::kSectorShift);
    // Version 3 needs 512-byte sectors (shift 9) and version 4 needs 4096-byte sectors (shift 12).
    if (hd.sector_shift != (hd.major == 3 ? 9u : 12u))
        return Error(fmt::format(kBadShift, hd.sector_shift, hd.major));
    std::uint16_t mini_shift = load_u16le(p + h::kMiniSectorShift);
    if (mini_shift != format::kMiniSectorShift) return Error(fmt::format(kBadMiniShift, mini_shift));
    std::uint32_t cutoff = load_u32le(p + h::kMiniCutoff);
    if (cutoff != format::kMiniStreamCutoff) return Error(fmt::format(kBadCutoff, cutoff));
    std::uint32_t sector = 1u << hd.sector_shift;
    // A version 4 input of 2000 bytes holds the header but not its whole 4096-byte sector, so it
    // is refused here.
    if (data.size() < sector) return Error(fmt::format(kNoSectors, data.size(), sector));
    hd.dir_sector_count = load_u32le(p + h::kDirSectorCount);
    hd.fat_sector_count = load_u32le(p + h::kFatSectorCount);
    hd.dir_start = load_u32le(p + h::kDirStart);
    hd.minifat_start = load_u32le(p + h::kMiniFatStart);
    hd.minifat_count = load_u32le(p + h::kMiniFatCount);
    hd.difat_start = load_u32le(p + h::kDifatStart);
    hd.difat_count = load_u32le(p + h::kDifatCount);
    for (std::size_t i = 0; i < hd.difat.size(); ++i) hd.difat[i] = load_u32le(p + h::kDifat + 4 * i);
    if (mode == OpenMode::strict) PW_TRY(check_strict(data, load_u16le(p + h::kMinor), hd));
    return hd;
}

}  // namespace plenwick::cfb
