// Builds OLE property-set streams and PNG thumbnails field by field,
// so that tests can start from one valid stream and mutate single fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/guid.hpp"
#include "storage/property/semantic_names.hpp"
#include "storage/property/stream_paths.hpp"
#include "storage/thumbnail/thumbnail.hpp"

namespace plenwick::testkit::props {

// Type codes used by the fixtures ([MS-OLEPS] names).
enum Vt : std::uint16_t {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
    VT_BSTR = 8, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_DECIMAL = 14, VT_I1 = 16, VT_UI1 = 17,
    VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23, VT_LPSTR = 30,
    VT_LPWSTR = 31, VT_FILETIME = 64, VT_BLOB = 65, VT_STREAM = 66, VT_BLOB_OBJECT = 70, VT_CF = 71,
    VT_CLSID = 72, VT_VECTOR = 0x1000, VT_ARRAY = 0x2000,
};

GuidBytes guid(std::string_view text);  // from the 36-character text form

inline constexpr std::string_view kSummaryInformation = plenwick::property::kSummaryInformationFmtid;
inline constexpr std::string_view kDocumentSummaryInformation = "d5cdd502-2e9c-101b-9397-08002b2cf9ae";
inline constexpr std::string_view kUserDefinedProperties = "d5cdd505-2e9c-101b-9397-08002b2cf9ae";
inline constexpr std::string_view kDesignTracking = plenwick::property::kDesignTrackingFmtid;
inline constexpr std::string_view kThumbnailSet = plenwick::thumbnail::kThumbnailFmtid;

// The stream path of the summary information set.
inline constexpr std::string_view kSummaryPath = plenwick::property::kSummaryInformationPath;

// ---- stored forms (no type word) ------------------------------------------
Bytes le16(std::uint16_t v);
Bytes le32(std::uint32_t v);
Bytes le64(std::uint64_t v);
Bytes f32(float v);
Bytes f64(double v);
Bytes cat(std::initializer_list<Bytes> parts);
Bytes pad4(Bytes b);  // zero bytes up to a multiple of 4
// Code-page string: u32 byte length, the bytes as given (the caller puts
// the terminator in), padding.
Bytes str8(std::string_view raw);
// A literal keeps its embedded zero bytes (all but its implicit final one).
template <std::size_t N>
Bytes str8(const char (&literal)[N]) { return str8(std::string_view(literal, N - 1)); }
// UTF-16 string: u32 unit count, the units as given, padding.
Bytes str16(std::u16string_view units);
template <std::size_t N>
Bytes str16(const char16_t (&literal)[N]) { return str16(std::u16string_view(literal, N - 1)); }
Bytes blob(ByteView data);
Bytes clipboard(std::uint32_t format, ByteView data);
Bytes decimal(std::uint8_t scale, std::uint8_t sign, std::uint32_t high, std::uint64_t low,
              std::uint16_t reserved = 0);

// ---- typed values ----------------------------------------------------------
// Type word, zero padding, the stored form, zero padding to 4.
Bytes typed(std::uint16_t type_code, ByteView stored = {});
// A vector: u32 count, the elements one after another.
Bytes vector_of(std::uint16_t base, const std::vector<Bytes>& elements);
// An array: u32 type, u32 dimension count, (u32 size, i32 lower bound) each,
// the elements.
Bytes array_of(std::uint16_t base, const std::vector<std::pair<std::uint32_t, std::int32_t>>& dimensions,
               const std::vector<Bytes>& elements, std::uint32_t stored_type_override = 0xFFFFFFFF);
Bytes code_page(std::uint16_t cp);  // the CodePage value, a padded VT_I2
Bytes lpstr(std::string_view text_without_terminator);     // VT_LPSTR with a zero byte added
Bytes lpwstr(std::u16string_view text_without_terminator);  // VT_LPWSTR with a zero unit added

// A dictionary (property 0) of (identifier, raw name bytes) entries; the
// length written is the byte count, or half of it when `wide`, in which case
// each entry is padded to 4.
Bytes dictionary(const std::vector<std::pair<std::uint32_t, Bytes>>& entries, bool wide);

// ---- sections and streams --------------------------------------------------
struct PropertyEntry {
    std::uint32_t pid;
    Bytes value;  // the whole span; its length must be a multiple of 4
};

struct SectionLayout {
    std::string fmtid;
    std::vector<PropertyEntry> properties;  // stored in this order
};

struct StreamLayout {
    std::uint16_t byte_order = 0xFFFE;
    std::uint16_t version = 1;
    std::uint32_t system_identifier = 0x00020006;
    std::string clsid = "00000000-0000-0000-0000-000000000000";
    std::vector<SectionLayout> sections;
};

struct BuiltSection {
    std::uint32_t offset;                      // in the stream
    std::uint32_t size;
    std::vector<std::uint32_t> value_offsets;  // in the section, in table order
};

struct BuiltStream {
    Bytes bytes;
    std::vector<BuiltSection> sections;
    // Offsets in the stream of the fields a test mutates.
    std::size_t table_entry(std::size_t section) const { return 28 + 20 * section; }
    std::size_t section_offset_field(std::size_t section) const { return table_entry(section) + 16; }
    std::size_t property_entry(std::size_t section, std::size_t index) const {
        return sections[section].offset + 8 + 8 * index;
    }
    std::size_t value_at(std::size_t section, std::size_t index) const {
        return sections[section].offset + sections[section].value_offsets[index];
    }
};

// Sections follow the header and table, each right after the previous one.
BuiltStream build_property_set_stream(const StreamLayout& layout);
Bytes build_section(const SectionLayout& layout, std::vector<std::uint32_t>* value_offsets = nullptr);

// Overwrites little-endian values in place.
void put_u16(Bytes& b, std::size_t at, std::uint16_t v);
void put_u32(Bytes& b, std::size_t at, std::uint32_t v);

// ---- PNG and the thumbnail carrier -----------------------------------------
struct PngLayout {
    std::uint32_t width = 4;
    std::uint32_t height = 3;
    std::uint8_t bit_depth = 8;
    std::uint8_t color_type = 2;
    std::uint8_t compression = 0;
    std::uint8_t filter = 0;
    std::uint8_t interlace = 0;
    // Pixel rows are compressed for real unless idat is given.
    std::optional<Bytes> idat = std::nullopt;
};

Bytes png_chunk(std::string_view type, ByteView data);  // length, type, data, CRC-32
Bytes ihdr_data(const PngLayout& layout);
Bytes build_png(const PngLayout& layout);  // signature, IHDR, IDAT, IEND

// The clipboard data of the thumbnail: u32 3, u16 8, u16 width, u16 height,
// u16 0, then the PNG.
Bytes thumbnail_wrapper(std::uint16_t width, std::uint16_t height, ByteView png);
// Property 17 as stored: VT_CF, format -1, the wrapper.
Bytes thumbnail_value(std::uint16_t width, std::uint16_t height, ByteView png);

}  // namespace plenwick::testkit::props
