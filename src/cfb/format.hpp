// The fixed numbers of the compound-file format (MS-CFB) shared by the reader
// and the writer.
#pragma once

#include <array>
#include <cstdint>

namespace plenwick::cfb::format {

// parse_header compares the first eight bytes of the input with these before it reads any other
// field.
inline constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                           0xA1, 0xB1, 0x1A, 0xE1};

// Sector numbers above kMaxRegSect are markers, not sectors.
inline constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
// Under MS-CFB, a FAT entry holding this marks a sector that holds DIFAT entries, and kFatSect
// below marks a sector that holds FAT entries.
inline constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
inline constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
// Ends a chain. kFreeSect marks an unallocated sector, and kNoStream has the same value and is the
// empty link in a directory entry's left, right and child fields.
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

inline constexpr std::uint32_t kHeaderBytes = 512;
// The 109 four-byte DIFAT entries fill the rest of the header after header::kDifat: (512 - 76) / 4
// = 109.
inline constexpr std::uint32_t kHeaderDifatEntries = 109;
inline constexpr std::uint32_t kDirEntryBytes = 128;
inline constexpr std::uint32_t kMiniSectorBytes = 64;
// 2^6 = 64, so kMiniSectorBytes and this shift must agree.
inline constexpr std::uint32_t kMiniSectorShift = 6;
// A stream whose declared size is below this lives in the mini stream. stream_chain and
// check_sectors compare with <, so a 4096-byte stream uses ordinary sectors.
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
inline constexpr std::uint16_t kMinorVersion = 0x003E;
inline constexpr std::uint16_t kByteOrderMark = 0xFFFE;
// A version 3 stream may not exceed 2 GiB.
inline constexpr std::uint64_t kMaxV3StreamBytes = 0x80000000;
// The 32-unit name field keeps one unit for the terminating NUL, so check_name expects name_bytes
// == (units + 1) * 2.
inline constexpr std::uint32_t kMaxNameUnits = 31;

// Header field offsets.
namespace header {
inline constexpr std::size_t kClsid = 8;
inline constexpr std::size_t kMinor = 24;
inline constexpr std::size_t kMajor = 26;
inline constexpr std::size_t kByteOrder = 28;
inline constexpr std::size_t kSectorShift = 30;
inline constexpr std::size_t kMiniSectorShift = 32;
inline constexpr std::size_t kReserved = 34;  // 6 bytes
inline constexpr std::size_t kDirSectorCount = 40;
inline constexpr std::size_t kFatSectorCount = 44;
inline constexpr std::size_t kDirStart = 48;
inline constexpr std::size_t kTransaction = 52;
inline constexpr std::size_t kMiniCutoff = 56;
inline constexpr std::size_t kMiniFatStart = 60;
inline constexpr std::size_t kMiniFatCount = 64;
inline constexpr std::size_t kDifatStart = 68;
inline constexpr std::size_t kDifatCount = 72;
inline constexpr std::size_t kDifat = 76;
}  // namespace header

// Directory entry field offsets.
namespace entry {
inline constexpr std::size_t kName = 0;  // 32 UTF-16 units
inline constexpr std::size_t kNameLength = 64;
inline constexpr std::size_t kType = 66;
inline constexpr std::size_t kColor = 67;
inline constexpr std::size_t kLeft = 68;
inline constexpr std::size_t kRight = 72;
inline constexpr std::size_t kChild = 76;
inline constexpr std::size_t kClsid = 80;
inline constexpr std::size_t kStateBits = 96;
inline constexpr std::size_t kCreationTime = 100;
inline constexpr std::size_t kModificationTime = 108;
inline constexpr std::size_t kStart = 116;
// This field is eight bytes and ends at 128, which is kDirEntryBytes.
inline constexpr std::size_t kSize = 120;
}  // namespace entry

// Stored directory entry types and colours.
inline constexpr std::uint8_t kTypeUnused = 0;
inline constexpr std::uint8_t kTypeStorage = 1;
inline constexpr std::uint8_t kTypeStream = 2;
inline constexpr std::uint8_t kTypeRoot = 5;
inline constexpr std::uint8_t kRed = 0;
inline constexpr std::uint8_t kBlack = 1;

}  // namespace plenwick::cfb::format
