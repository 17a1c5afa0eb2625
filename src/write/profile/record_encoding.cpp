/*
 * Encodes profile values into record buffers. encode_typed_field finds the kind's encoder in
 * kKinds, and each encoder first converts the value through unsigned_value, signed_value,
 * float_value or a string check, appending only after that, so a refused value leaves the writer
 * untouched. The file also holds UUID text parsing and the accessors that fetch members from
 * profile objects; these report a missing or mistyped member as an error naming its key.
 */
#include "write/profile/record_encoding.hpp"

#include <bit>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "base/guid.hpp"
#include "base/text.hpp"

namespace plenwick::write {
namespace {

// The first stage of every unsigned kind: a non-negative integer of at most 2^32 - 1.
Result<std::uint32_t> unsigned_value(const ProfileValue& value) {
    // Negative integers and floats are refused even when integral, so 3.0 fails just like -1.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > UINT32_MAX)
        return Error(std::string(kProfileIntegerOutsideU32));
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

Result<double> float_value(const ProfileValue& value) {
    double d = 0;
    // Any of the three number forms converts to double, while strings, null and other values fail
    // under the same message.
    if (value.is_number_unsigned()) d = static_cast<double>(value.get<std::uint64_t>());
    else if (value.is_number_integer()) d = static_cast<double>(value.get<std::int64_t>());
    else if (value.is_number_float()) d = value.get<double>();
    else return Error("nonfinite field");
    // Infinity and NaN are refused, so only finite values reach the encoders.
    if (!std::isfinite(d)) return Error("nonfinite field");
    return d;
}

Result<std::int32_t> signed_value(const ProfileValue& value) {
    std::int64_t v = 0;
    if (value.is_number_unsigned()) {
        const std::uint64_t u = value.get<std::uint64_t>();
        // Unsigned values at or above 2^63 are refused before the signed cast, so they cannot wrap
        // to negative.
        if (u >= (std::uint64_t{1} << 63)) return Error("invalid signed field");
        v = static_cast<std::int64_t>(u);
    } else if (value.is_number_integer()) {
        v = value.get<std::int64_t>();
    } else {
        return Error("invalid signed field");
    }
    // A value outside the int32 range fails with kOutOfRangeConversion; for example, 2147483648
    // passes the 64-bit stage but fails here.
    if (v < INT32_MIN || v > INT32_MAX) return Error(std::string(kOutOfRangeConversion));
    return static_cast<std::int32_t>(v);
}

Status encode_unsigned(StructWriter& out, const ProfileValue& value, std::uint32_t max, int width) {
    PW_ASSIGN_OR_RETURN(std::uint32_t v, unsigned_value(value));
    // There are two stages with two messages: a value above 2^32 - 1 fails as outside u32, and a
    // value over the kind's max fails as out of range. For example, 300 as u8 passes the first
    // stage and fails the second.
    if (v > max) return Error(std::string(kOutOfRangeConversion));
    if (width == 1) out.u8(static_cast<std::uint8_t>(v));
    else if (width == 2) out.u16(static_cast<std::uint16_t>(v));
    else out.u32(v);
    return Ok{};
}

using Encoder = Status (*)(StructWriter&, const ProfileValue&);

struct KindEncoder {
    std::string_view kind;
    Encoder encode;
};

const KindEncoder kKinds[] = {
    {"u8", [](StructWriter& out, const ProfileValue& v) { return encode_unsigned(out, v, 0xFF, 1); }},
    {"u16", [](StructWriter& out, const ProfileValue& v) { return encode_unsigned(out, v, 0xFFFF, 2); }},
    {"u32", [](StructWriter& out, const ProfileValue& v) { return encode_unsigned(out, v, UINT32_MAX, 4); }},
    {"i32",
     [](StructWriter& out, const ProfileValue& v) -> Status {
         PW_ASSIGN_OR_RETURN(std::int32_t i, signed_value(v));
         out.i32(i);
         return Ok{};
     }},
    {"f64",
     [](StructWriter& out, const ProfileValue& v) -> Status {
         PW_ASSIGN_OR_RETURN(double d, float_value(v));
         out.f64(d);
         return Ok{};
     }},
    {"f32",
     [](StructWriter& out, const ProfileValue& v) -> Status {
         PW_ASSIGN_OR_RETURN(double d, float_value(v));
         // Narrowing rounds to the nearest float, and only overflow to infinity is refused: 1e39
         // fails, while very small values may become zero without an error.
         const float narrowed = static_cast<float>(d);
         if (std::isinf(narrowed)) return Error("field overflows f32");
         // The float's bit pattern is written as a u32, so it takes the writer's little-endian u32
         // layout.
         out.u32(std::bit_cast<std::uint32_t>(narrowed));
         return Ok{};
     }},
    {"guid",
     [](StructWriter& out, const ProfileValue& v) -> Status {
         if (!v.is_string()) return Error("invalid GUID field");
         PW_ASSIGN_OR_RETURN(GuidBytes g, parse_uuid_text(v.get_ref<const std::string&>()));
         out.guid(g);
         return Ok{};
     }},
    {"utf16",
     [](StructWriter& out, const ProfileValue& v) -> Status {
         if (!v.is_string()) return Error("invalid text field");
         put_utf16_counted(out, v.get_ref<const std::string&>());
         return Ok{};
     }},
    {"ascii",
     [](StructWriter& out, const ProfileValue& v) -> Status {
         if (!v.is_string()) return Error("invalid ASCII field");
         const std::string& s = v.get_ref<const std::string&>();
         // Any byte of 0x80 or above is refused; lower bytes, control characters included, pass.
         for (unsigned char c : s)
             if (c >= 0x80) return Error("invalid ASCII field");
         out.str8(s);
         return Ok{};
     }},
};


}  // namespace

void put_u32_array(StructWriter& out, std::span<const std::uint32_t> values) {
    for (std::uint32_t v : values) out.u32(v);
}

void put_utf16_counted(StructWriter& out, std::string_view text) {
    // The text is not checked here; a string whose UTF-8 conversion fails is written as an empty
    // counted string.
    out.str16(utf8_to_utf16(text).value_or(std::u16string()));
}

Status encode_typed_field(StructWriter& out, std::string_view kind, const ProfileValue& value) {
    // Every encoder checks its value before it appends, so a failure leaves nothing.
    for (const KindEncoder& k : kKinds)
        if (k.kind == kind) return k.encode(out, value);
    return Error(fmt::format("unsupported typed field {}", kind));
}

Result<GuidBytes> parse_uuid_text(std::string_view text) {
    std::string_view body = text;
    // The urn:uuid: prefix is stripped only when the whole text is 45 characters, and braces only
    // when it is 38 characters with both ends braced; either way a 36-character hyphenated body
    // remains.
    if (body.size() == 45 && body.substr(0, 9) == "urn:uuid:") body.remove_prefix(9);
    else if (body.size() == 38 && body.front() == '{' && body.back() == '}') body = body.substr(1, 36);
    std::string hyphenated;
    // A 32-digit body is hyphenated in 8-4-4-4-12 groups before the length check, so every
    // accepted form reaches parse_guid as 36 characters.
    if (body.size() == 32) {
        hyphenated = fmt::format("{}-{}-{}-{}-{}", body.substr(0, 8), body.substr(8, 4), body.substr(12, 4),
                                 body.substr(16, 4), body.substr(20));
        body = hyphenated;
    }
    // The message reports the length of the original text, not of the stripped body.
    if (body.size() != 36) return Error(fmt::format("invalid UUID length: {}", text.size()));
    auto stored = parse_guid(body);
    if (!stored) return Error(fmt::format("invalid UUID text: {}", text));
    return *stored;
}

Result<GuidBytes> parse_profile_guid(std::string_view text) {
    PW_ASSIGN_OR_RETURN(GuidBytes g, parse_uuid_text(text));
    for (std::uint8_t b : g)
        if (b != 0) return g;
    return Error("nil profile GUID");
}

const ProfileValue* profile_member(const ProfileValue& value, std::string_view key) {
    // Non-object values, arrays included, have no members and yield nullptr.
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

const ProfileValue& member_or_null(const ProfileValue& value, std::string_view key) {
    // A static null is returned so the reference stays valid after the call; callers cannot tell a
    // missing member from an explicit null.
    static const ProfileValue null_value;
    const ProfileValue* m = profile_member(value, key);
    return m ? *m : null_value;
}

Result<const ProfileValue::array_t*> profile_array(const ProfileValue& value, std::string_view key) {
    const ProfileValue* member = profile_member(value, key);
    if (!member || !member->is_array()) return Error(fmt::format("missing profile array {}", key));
    // The pointer refers into `value` and stays valid only while that value is unchanged.
    return &member->get_ref<const ProfileValue::array_t&>();
}

Result<ProfileValue::array_t*> profile_array_mut(ProfileValue& value, std::string_view key) {
    if (!value.is_object()) return Error(fmt::format("missing profile array {}", key));
    auto it = value.find(key);
    if (it == value.end() || !it->is_array()) return Error(fmt::format("missing profile array {}", key));
    return &it->get_ref<ProfileValue::array_t&>();
}

Result<std::string_view> profile_text(const ProfileValue& value, std::string_view key) {
    const ProfileValue* member = profile_member(value, key);
    if (!member || !member->is_string()) return Error(fmt::format("missing profile text field {}", key));
    // The view refers into the JSON string held by `value`.
    return std::string_view(member->get_ref<const std::string&>());
}

Result<std::uint32_t> profile_u32(const ProfileValue& value) { return unsigned_value(value); }

Result<std::uint32_t> profile_member_u32(const ProfileValue& value, std::string_view key) {
    const ProfileValue* member = profile_member(value, key);
    return unsigned_value(member ? *member : ProfileValue());
}

}  // namespace plenwick::write
