/*
 * Serializes property-set streams and PNG thumbnails byte by byte. Small encoders produce stored
 * forms, typed prefixes a stored form with its type word, build_section lays out one section's
 * table and values, and build_property_set_stream places the sections after the header and records
 * where each lands. With those offsets, tests can overwrite single fields with put_u16 and
 * put_u32. The PNG helpers compute real chunk CRCs and, unless given, real deflated pixel data, so
 * a valid image is the starting point. Property-set fields are little-endian; PNG fields are
 * big-endian.
 */
#include "support/property_builder.hpp"

#include <cstring>
#include <stdexcept>
#include <zlib.h>

#include "base/hex.hpp"

namespace plenwick::testkit::props {

GuidBytes guid(std::string_view text) {
    auto g = parse_guid(text);
    // A malformed fmtid or clsid throws here, so a bad layout stops the test at build time instead
    // of yielding a stream.
    if (!g) throw std::invalid_argument("guid: not a GUID text");
    return *g;
}

Bytes le16(std::uint16_t v) {
    Bytes b(2);
    store_u16le(b.data(), v);
    return b;
}
Bytes le32(std::uint32_t v) {
    Bytes b(4);
    store_u32le(b.data(), v);
    return b;
}
Bytes le64(std::uint64_t v) {
    Bytes b(8);
    store_u64le(b.data(), v);
    return b;
}
Bytes f32(float v) {
    std::uint32_t bits;
    // memcpy reads the float's bit pattern as an integer; 1.0f gives 0x3F800000, stored as 00 00
    // 80 3F.
    std::memcpy(&bits, &v, sizeof bits);
    return le32(bits);
}
Bytes f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return le64(bits);
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes pad4(Bytes b) {
    // Rounds the size up with zero bytes: 5 becomes 8, while 8 and 0 stay as they are.
    b.resize((b.size() + 3) / 4 * 4, 0);
    return b;
}

Bytes str8(std::string_view raw) {
    // The length counts the bytes as given and not the padding: 5 bytes give 4 + 5 = 9, padded to
    // 12.
    Bytes out = le32(static_cast<std::uint32_t>(raw.size()));
    out.insert(out.end(), raw.begin(), raw.end());
    return pad4(std::move(out));
}

Bytes str16(std::u16string_view units) {
    // The count is in UTF-16 units, not bytes: 3 units give 4 + 6 = 10 bytes, padded to 12.
    Bytes out = le32(static_cast<std::uint32_t>(units.size()));
    for (char16_t u : units) {
        Bytes b = le16(u);
        out.insert(out.end(), b.begin(), b.end());
    }
    return pad4(std::move(out));
}

Bytes blob(ByteView data) {
    Bytes out = le32(static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return pad4(std::move(out));
}

Bytes clipboard(std::uint32_t format, ByteView data) {
    // The size field counts the 4-byte format word plus the data, so 10 data bytes give size 14
    // and 4 + 4 + 10 = 18 bytes, padded to 20.
    Bytes out = le32(static_cast<std::uint32_t>(data.size() + 4));
    Bytes f = le32(format);
    out.insert(out.end(), f.begin(), f.end());
    out.insert(out.end(), data.begin(), data.end());
    return pad4(std::move(out));
}

Bytes decimal(std::uint8_t scale, std::uint8_t sign, std::uint32_t high, std::uint64_t low, std::uint16_t reserved) {
    // Reserved u16, scale, sign, high u32, low u64: 16 bytes, already a multiple of 4.
    return cat({le16(reserved), Bytes{scale, sign}, le32(high), le64(low)});
}

Bytes typed(std::uint16_t type_code, ByteView stored) {
    // A zero u16 follows the type word, so the stored form starts 4 bytes in.
    Bytes out = cat({le16(type_code), le16(0)});
    out.insert(out.end(), stored.begin(), stored.end());
    return pad4(std::move(out));
}

Bytes vector_of(std::uint16_t base, const std::vector<Bytes>& elements) {
    Bytes body = le32(static_cast<std::uint32_t>(elements.size()));
    for (const Bytes& e : elements) body.insert(body.end(), e.begin(), e.end());
    // The type word is VT_VECTOR ORed with the base type, so a VT_I4 vector gets 0x1003. Elements
    // are joined with no padding between them, and typed pads the whole once.
    return typed(static_cast<std::uint16_t>(VT_VECTOR | base), body);
}

Bytes array_of(std::uint16_t base, const std::vector<std::pair<std::uint32_t, std::int32_t>>& dimensions,
               const std::vector<Bytes>& elements, std::uint32_t stored_type_override) {
    // The stored type is base unless the override is something other than 0xFFFFFFFF, which lets a
    // test write a stored type that disagrees with the type word.
    Bytes body = cat({le32(stored_type_override == 0xFFFFFFFF ? base : stored_type_override),
                      le32(static_cast<std::uint32_t>(dimensions.size()))});
    for (const auto& [size, lower] : dimensions) {
        // Each dimension takes 8 bytes: the size, then the lower bound as its two's-complement
        // u32.
        Bytes d = cat({le32(size), le32(static_cast<std::uint32_t>(lower))});
        body.insert(body.end(), d.begin(), d.end());
    }
    for (const Bytes& e : elements) body.insert(body.end(), e.begin(), e.end());
    return typed(static_cast<std::uint16_t>(VT_ARRAY | base), body);
}

Bytes code_page(std::uint16_t cp) { return typed(VT_I2, le16(cp)); }

Bytes lpstr(std::string_view text) {
    std::string raw(text);
    // The terminator is added before str8, so the stored length includes it: "ab" is stored with
    // length 3.
    raw.push_back('\0');
    return typed(VT_LPSTR, str8(raw));
}

Bytes lpwstr(std::u16string_view text) {
    std::u16string raw(text);
    raw.push_back(u'\0');
    return typed(VT_LPWSTR, str16(raw));
}

Bytes dictionary(const std::vector<std::pair<std::uint32_t, Bytes>>& entries, bool wide) {
    Bytes out = le32(static_cast<std::uint32_t>(entries.size()));
    for (const auto& [pid, name] : entries) {
        // Wide names record half their byte count, i.e. UTF-16 units, and are padded to 4 after
        // each entry; narrow entries are packed back to back until the final pad4.
        Bytes head = cat({le32(pid), le32(static_cast<std::uint32_t>(wide ? name.size() / 2 : name.size()))});
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), name.begin(), name.end());
        if (wide) out = pad4(std::move(out));
    }
    return pad4(std::move(out));
}

// Nothing checks bounds, so `at` plus the field width must lie inside b.
void put_u16(Bytes& b, std::size_t at, std::uint16_t v) { store_u16le(b.data() + at, v); }
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) { store_u32le(b.data() + at, v); }

Bytes build_section(const SectionLayout& layout, std::vector<std::uint32_t>* value_offsets) {
    const std::size_t n = layout.properties.size();
    // An 8-byte head (size, count) and one 8-byte (pid, offset) entry per property come first;
    // values then follow in the same order. Two values of 8 and 12 bytes give size 8 + 16 + 20 =
    // 44 and offsets 24 and 32.
    std::size_t size = 8 + 8 * n;
    for (const PropertyEntry& p : layout.properties) size += p.value.size();
    Bytes out = cat({le32(static_cast<std::uint32_t>(size)), le32(static_cast<std::uint32_t>(n))});
    std::uint32_t at = static_cast<std::uint32_t>(8 + 8 * n);
    for (const PropertyEntry& p : layout.properties) {
        Bytes e = cat({le32(p.pid), le32(at)});
        out.insert(out.end(), e.begin(), e.end());
        // Offsets are relative to the section's start, not the stream's.
        if (value_offsets) value_offsets->push_back(at);
        at += static_cast<std::uint32_t>(p.value.size());
    }
    for (const PropertyEntry& p : layout.properties) out.insert(out.end(), p.value.begin(), p.value.end());
    return out;
}

BuiltStream build_property_set_stream(const StreamLayout& layout) {
    BuiltStream built;
    const GuidBytes clsid = guid(layout.clsid);
    // Byte order, version and system identifier take 8 bytes; the 16-byte clsid and the u32
    // section count bring the header to 28.
    Bytes out = cat({le16(layout.byte_order), le16(layout.version), le32(layout.system_identifier)});
    out.insert(out.end(), clsid.begin(), clsid.end());
    Bytes count = le32(static_cast<std::uint32_t>(layout.sections.size()));
    out.insert(out.end(), count.begin(), count.end());
    std::vector<Bytes> sections;
    // Each table entry is a 16-byte fmtid and a u32 offset, 20 bytes in all, so with one section
    // the first section starts at 48.
    std::uint32_t at = static_cast<std::uint32_t>(28 + 20 * layout.sections.size());
    for (const SectionLayout& s : layout.sections) {
        BuiltSection info{at, 0, {}};
        sections.push_back(build_section(s, &info.value_offsets));
        // The size is known only after the section is built.
        info.size = static_cast<std::uint32_t>(sections.back().size());
        const GuidBytes fmtid = guid(s.fmtid);
        out.insert(out.end(), fmtid.begin(), fmtid.end());
        Bytes offset = le32(at);
        out.insert(out.end(), offset.begin(), offset.end());
        at += info.size;
        built.sections.push_back(std::move(info));
    }
    // Section bodies are appended after the whole table, which puts them at exactly the offsets
    // written above.
    for (const Bytes& s : sections) out.insert(out.end(), s.begin(), s.end());
    built.bytes = std::move(out);
    return built;
}

namespace {
Bytes be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

// Color type 2 (RGB) has three samples, 4 (gray with alpha) two and 6 (RGBA) four; every other
// value, gray and palette included, counts as one.
std::size_t channels(std::uint8_t color_type) {
    switch (color_type) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

// Rows of filter byte 0 and a simple gradient, deflated with zlib.
Bytes pixel_data(const PngLayout& layout) {
    // A row is one filter byte plus ceil(width × channels × depth / 8) bytes. The default 4×3
    // 8-bit RGB gives 1 + 12 = 13 bytes per row and 39 bytes in all.
    const std::size_t row_bytes = 1 + (layout.width * channels(layout.color_type) * layout.bit_depth + 7) / 8;
    Bytes raw;
    raw.reserve(row_bytes * layout.height);
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        raw.push_back(0);
        // The cast wraps the gradient value modulo 256.
        for (std::size_t x = 1; x < row_bytes; ++x) raw.push_back(static_cast<std::uint8_t>(x * 7 + y * 13));
    }
    // compressBound sizes the buffer for the worst case; after compress2 at level 6, the buffer is
    // trimmed to the length actually written.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
        throw std::runtime_error("build_png: compress2 failed");
    }
    out.resize(size);
    return out;
}
}  // namespace

Bytes png_chunk(std::string_view type, ByteView data) {
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length field, as PNG defines it.
    const uLong crc = crc32_z(0, body.data(), body.size());
    Bytes out = be32(static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), body.begin(), body.end());
    Bytes c = be32(static_cast<std::uint32_t>(crc));
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

Bytes ihdr_data(const PngLayout& layout) {
    return cat({be32(layout.width), be32(layout.height),
                Bytes{layout.bit_depth, layout.color_type, layout.compression, layout.filter, layout.interlace}});
}

Bytes build_png(const PngLayout& layout) {
    // A given idat is used verbatim, so tests can pair a valid IHDR with corrupt or mismatched
    // image data.
    Bytes idat = layout.idat ? *layout.idat : pixel_data(layout);
    return cat({Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, png_chunk("IHDR", ihdr_data(layout)),
                png_chunk("IDAT", idat), png_chunk("IEND", {})});
}

Bytes thumbnail_wrapper(std::uint16_t width, std::uint16_t height, ByteView png) {
    // The header is 12 bytes. Width and height are u16 here, while PngLayout holds them as u32.
    Bytes out = cat({le32(3), le16(8), le16(width), le16(height), le16(0)});
    out.insert(out.end(), png.begin(), png.end());
    return out;
}

Bytes thumbnail_value(std::uint16_t width, std::uint16_t height, ByteView png) {
    // The wrapper goes into clipboard data with format 0xFFFFFFFF, then is typed as VT_CF and
    // padded.
    return typed(VT_CF, clipboard(0xFFFFFFFF, thumbnail_wrapper(width, height, png)));
}

}  // namespace plenwick::testkit::props
