// The binary SAB layout: signatures, token tags, the header as stored and the
// identifiers that end the data or open its history section.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenwick::sab {

enum class SabFamily : std::uint8_t { Acis, Asm };

struct SabSignature {
    std::string_view text;  // 15 bytes, no length byte, no terminator
    SabFamily family;
    std::uint8_t integer_width;
};

// The identifiers of the ASM family with 4-byte integers, the one form
// written: signature, end marker, and the history section's bounds and
// delta records.
inline constexpr std::string_view kAsmSignature = "ASM BinaryFile4";
inline constexpr std::string_view kAsmEndMarker = "End-of-ASM-data";
inline constexpr std::string_view kAsmHistoryBegin = "Begin-of-ASM-History-Data";
inline constexpr std::string_view kAsmHistoryEnd = "End-of-ASM-History-Section";
inline constexpr std::string_view kHistoryStream = "history_stream";
inline constexpr std::string_view kDeltaState = "delta_state";

inline constexpr std::size_t kSignatureBytes = 15;
inline constexpr std::array<SabSignature, 3> kSignatures{{
    {"ACIS BinaryFile", SabFamily::Acis, 4},
    {kAsmSignature, SabFamily::Asm, 4},
    {"ASM BinaryFile8", SabFamily::Asm, 8},
}};

// Tag bytes of the token vocabulary; every other byte is no tag.
namespace tag {
inline constexpr std::uint8_t kInt8 = 0x02;
inline constexpr std::uint8_t kInt16 = 0x03;
inline constexpr std::uint8_t kIntWide = 0x04;
inline constexpr std::uint8_t kFloat32 = 0x05;
inline constexpr std::uint8_t kFloat64 = 0x06;
inline constexpr std::uint8_t kString8 = 0x07;
inline constexpr std::uint8_t kString16 = 0x08;
inline constexpr std::uint8_t kStringWide = 0x09;
inline constexpr std::uint8_t kTrue = 0x0A;
inline constexpr std::uint8_t kFalse = 0x0B;
inline constexpr std::uint8_t kReference = 0x0C;
inline constexpr std::uint8_t kIdentLast = 0x0D;
inline constexpr std::uint8_t kIdentLeading = 0x0E;
inline constexpr std::uint8_t kSubtypeOpen = 0x0F;
inline constexpr std::uint8_t kSubtypeClose = 0x10;
inline constexpr std::uint8_t kTerminator = 0x11;
inline constexpr std::uint8_t kStringWideAlt = 0x12;
inline constexpr std::uint8_t kPosition = 0x13;
inline constexpr std::uint8_t kVector = 0x14;
inline constexpr std::uint8_t kIntWideAlt = 0x15;
inline constexpr std::uint8_t kOpaque16 = 0x16;
inline constexpr std::uint8_t kOpaque8 = 0x17;
}  // namespace tag

// Identifiers that end the data, whichever the family.
inline constexpr std::array<std::string_view, 2> kEndMarkers{kAsmEndMarker, "End-of-ACIS-data"};
// Identifiers that open the history section; everything from there on is kept opaque.
inline constexpr std::array<std::string_view, 3> kHistoryMarkers{
    kDeltaState, kAsmHistoryBegin, "Begin-of-ACIS-History-Data"};

// A record identifier has at most this many hyphen-joined parts.
inline constexpr std::size_t kMaxIdentifierParts = 32;

// The header as stored.
struct SabHeader {
    SabFamily family = SabFamily::Asm;
    std::uint8_t integer_width = 4;
    std::uint32_t save_version = 0;
    std::int64_t first_count = 0;
    std::int64_t second_count = 0;
    std::int64_t flags = 0;  // bit 0 announces a history section
    std::string product_id;
    std::string kernel_version;
    std::string date;
    double units_scale = 0;
    double resabs = 0;
    double resnor = 0;
    std::uint64_t header_end = 0;  // where record zero starts

    bool has_history_flag() const { return (flags & 1) != 0; }
    bool operator==(const SabHeader&) const = default;
};

// Save versions the reader accepts for a family.
bool is_accepted_save_version(SabFamily family, std::int64_t version);

}  // namespace plenwick::sab
