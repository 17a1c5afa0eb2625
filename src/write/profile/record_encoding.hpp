// The writers' record toolbox: u32 arrays and counted UTF-16 text,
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
#include "base/guid.hpp"
#include "base/struct_writer.hpp"

namespace plenwick::write {

// A profile value: the recipe profiles' dynamic JSON model. Numbers keep
// their form: unsigned, negative integer or float (3.0 is a float).
using ProfileValue = nlohmann::ordered_json;

inline constexpr std::string_view kProfileIntegerOutsideU32 = "profile integer outside u32";
inline constexpr std::string_view kOutOfRangeConversion = "out of range integral type conversion attempted";

// Record buffers are StructWriters: little-endian fields, stored GUIDs.
// Each value of `values` as a u32, in order; no count.
void put_u32_array(StructWriter& out, std::span<const std::uint32_t> values);
// u32 count of UTF-16 code units, then the units; no terminator. `text` is
// UTF-8; the callers pass only well-formed text.
void put_utf16_counted(StructWriter& out, std::string_view text);

// Appends `value` encoded as `kind` ("u8", "u16", "u32", "i32", "f64",
// "f32", "guid", "utf16", "ascii"), or fails and appends nothing.
Status encode_typed_field(StructWriter& out, std::string_view kind, const ProfileValue& value);

// Any UUID text form (32 digits, hyphenated, braced, urn:uuid:) to stored bytes.
Result<GuidBytes> parse_uuid_text(std::string_view text);
// As parse_uuid_text, refusing the nil GUID.
Result<GuidBytes> parse_profile_guid(std::string_view text);

Result<const ProfileValue::array_t*> profile_array(const ProfileValue& value, std::string_view key);
Result<ProfileValue::array_t*> profile_array_mut(ProfileValue& value, std::string_view key);
Result<std::string_view> profile_text(const ProfileValue& value, std::string_view key);
Result<std::uint32_t> profile_u32(const ProfileValue& value);
// profile_u32 of the member `key` (a missing member fails like null).
Result<std::uint32_t> profile_member_u32(const ProfileValue& value, std::string_view key);

// The member `key` of an object value, or nullptr (a missing member counts as null).
const ProfileValue* profile_member(const ProfileValue& value, std::string_view key);
// The member `key` of an object value, or a null value.
const ProfileValue& member_or_null(const ProfileValue& value, std::string_view key);

}  // namespace plenwick::write
