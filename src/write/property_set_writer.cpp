/*
 * Builds one-section OLE property-set streams: the string values are encoded as VT_LPWSTR,
 * write_property_set_stream lays out the code page, the caller's text and the set name, and
 * property_set_stream_of puts the fixed stream header with the writers' class GUID in front.
 */
#include "write/property_set_writer.hpp"

#include "base/struct_writer.hpp"
#include "storage/property/stream_reader.hpp"
#include "storage/property/strings.hpp"
#include "write/profile/record_encoding.hpp"

namespace plenwick::write {
namespace {

constexpr std::uint32_t kSystemIdentifier = 0x0002000A;
constexpr std::uint32_t kSectionOffset = 48;
constexpr std::uint32_t kCodePagePid = 1;
constexpr std::uint32_t kSetNamePid = 255;
// Section head (size, count, three id/offset pairs) and the code page value.
constexpr std::uint32_t kSectionFixedBytes = 40;

}  // namespace

Bytes encode_unterminated_lpwstr_value(std::string_view text) {
    StructWriter out;
    out.u32(kVtLpwstr);
    put_utf16_counted(out, text);
    return out.take();
}

Bytes encode_lpwstr_value(std::string_view text) {
    StructWriter out;
    out.u32(kVtLpwstr);
    put_utf16_counted(out, text);
    // The unit count is taken from the bytes after the 8-byte type and count words, then patched
    // to include the terminator; for "ab" that is 2 units, count 3, 14 bytes, padded to 16.
    const std::uint32_t units = static_cast<std::uint32_t>((out.size() - 8) / 2);
    out.patch_u32(4, units + 1);
    out.u16(0);
    out.zeros((4 - out.size() % 4) % 4);
    return out.take();
}

Result<Bytes> property_set_stream_of(std::string_view fmtid, ByteView section) {
    PW_ASSIGN_OR_RETURN(GuidBytes cls, parse_profile_guid(kPropertySetClass));
    PW_ASSIGN_OR_RETURN(GuidBytes format, parse_profile_guid(fmtid));
    StructWriter out;
    // The header is 2+2+4+16+4+16+4 = 48 bytes, so the section starts exactly where kSectionOffset
    // points.
    out.u16(property::kByteOrderMark).u16(0).u32(kSystemIdentifier).guid(cls).u32(1).guid(format).u32(kSectionOffset);
    out.raw(section);
    return out.take();
}

Result<Bytes> write_property_set_stream(std::string_view fmtid, std::uint32_t pid, std::string_view text,
                                        std::string_view set_name) {
    const Bytes value = encode_lpwstr_value(text);
    const Bytes name = encode_lpwstr_value(set_name);
    const auto l1 = static_cast<std::uint32_t>(value.size());
    const auto l2 = static_cast<std::uint32_t>(name.size());
    StructWriter out;
    out.u32(kSectionFixedBytes + l1 + l2).u32(3);
    // Offsets are relative to the section: the code page value sits at 32, after the size, count
    // and three 8-byte pairs; the text is at 40 and the set name follows the text.
    out.u32(kCodePagePid).u32(32).u32(pid).u32(kSectionFixedBytes).u32(kSetNamePid).u32(kSectionFixedBytes + l1);
    out.u32(kVtI2).u32(property::kCodePageUtf16);  // the u16 code page and a zero u16
    out.raw(ByteView(value)).raw(ByteView(name));
    return property_set_stream_of(fmtid, ByteView(out.bytes()));
}

}  // namespace plenwick::write
