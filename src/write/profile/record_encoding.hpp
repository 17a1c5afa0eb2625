// The writers' record toolbox: little-endian appenders, counted UTF-16 text,
// the typed-field encoder of the recipe profiles, GUID text of the profiles,
// and the three accessors that take members out of a profile object.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/struct_reader.hpp"

namespace plenwick::write {

// A profile value: the recipe profiles' dynamic JSON model. Numbers keep
// their form: unsigned, negative integer or float (3.0 is a float).
using ProfileValue = nlohmann::ordered_json;

inline constexpr std::string_view kProfileIntegerOutsideU32 = "profile integer outside u32";
inline constexpr std::string_view kOutOfRangeConversion = "out of range integral type conversion attempted";

void put_u8(Bytes& out, std::uint8_t v);
void put_u16(Bytes& out, std::uint16_t v);
void put_u32(Bytes& out, std::uint32_t v);
void put_u64(Bytes& out, std::uint64_t v);
void put_f64(Bytes& out, double v);
void put_guid(Bytes& out, const GuidBytes& stored);
void put_u32_array(Bytes& out, std::span<const std::uint32_t> values);
// u32 count of UTF-16 code units, then the units; no terminator. `text` is
// UTF-8; the callers pass only well-formed text.
void put_utf16_counted(Bytes& out, std::string_view text);

// Appends `value` encoded as `kind` ("u8", "u16", "u32", "i32", "f64",
// "f32", "guid", "utf16", "ascii"), or fails and appends nothing.
Status encode_typed_field(Bytes& out, std::string_view kind, const ProfileValue& value);

// Any UUID text form (32 digits, hyphenated, braced, urn:uuid:) to stored bytes.
Result<GuidBytes> parse_uuid_text(std::string_view text);
// As parse_uuid_text, refusing the nil GUID.
Result<GuidBytes> parse_profile_guid(std::string_view text);

Result<const ProfileValue::array_t*> profile_array(const ProfileValue& value, std::string_view key);
Result<ProfileValue::array_t*> profile_array_mut(ProfileValue& value, std::string_view key);
Result<std::string_view> profile_text(const ProfileValue& value, std::string_view key);
Result<std::uint32_t> profile_u32(const ProfileValue& value);

// The member `key` of an object value, or nullptr (a missing member counts as null).
const ProfileValue* profile_member(const ProfileValue& value, std::string_view key);

}  // namespace plenwick::write
