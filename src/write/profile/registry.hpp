// ProfileRegistry: the write context of one part. Every segment owner of the
// filled profile gets a fresh GUID, every record an entry under its (owner,
// role) with its class, its position among its owner's records and, when
// keyed, its u16 key; every endpoint is checked against those entries. The
// encoders ask the registry, never the profile, for keys and positions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "solid/sab/sab_model.hpp"
#include "write/guid_source.hpp"
#include "write/profile/authored_box.hpp"
#include "write/profile/record_encoding.hpp"

namespace plenwick::write {

struct RegistryObject {
    std::string cls;
    std::uint64_t ordinal = 0;  // 0-based among the owner's records; the record number is ordinal + 1
    std::optional<std::uint16_t> key;
};

struct LabelCensus {
    bool present = false;
    std::uint32_t count = 0;
};

// (owner, role) ordered by bytes; looked up without building strings.
struct RoleLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return std::pair<std::string_view, std::string_view>(a.first, a.second) <
               std::pair<std::string_view, std::string_view>(b.first, b.second);
    }
};
using RoleKey = std::pair<std::string, std::string>;

struct ProfileRegistry {
    sab::SabModel box_model;
    std::optional<std::pair<Bytes, Bytes>> labelled_sab;  // source (pass 0), result (pass 1)
    std::optional<std::pair<std::string, std::string>> document_metadata;  // title, part number
    LabelCensus label_census;
    ProfileValue profile;
    const AuthoredBox* authored_box = nullptr;  // outlives the registry
    GuidBytes document_id{};
    GuidBytes database_revision_id{};
    std::map<std::string, GuidBytes, std::less<>> segment_guids;
    std::map<RoleKey, RegistryObject, RoleLess> objects;
};

// Builds the registry; the profile and the box model move in.
Result<ProfileRegistry> build_profile_registry(ProfileValue profile, const AuthoredBox& box, sab::SabModel box_model,
                                               const GuidSource& draw = draw_guid_v4);

// The segment GUID drawn for `owner`; "unresolved segment {}" when the profile has no such owner.
Result<GuidBytes> owner_segment_guid(const ProfileRegistry& registry, std::string_view owner);

Result<std::uint16_t> resolve_profile_key(const ProfileValue& record);
Result<const RegistryObject*> lookup_registry_object(const ProfileRegistry& registry, std::string_view owner,
                                                     std::string_view role);
Result<std::uint16_t> owner_max_key(const ProfileRegistry& registry, std::string_view owner);
Result<std::uint16_t> target_key(const ProfileRegistry& registry, const ProfileValue& item);
Result<std::uint32_t> resolve_local_reference(const ProfileRegistry& registry, std::string_view owner,
                                              std::string_view role, std::string_view namespace_text);

// The elements of a profile array whose "owner" is `owner`, in array order.
std::vector<const ProfileValue*> owner_items(const ProfileValue::array_t& elements, std::string_view owner);
Result<std::vector<const ProfileValue*>> owner_records(const ProfileRegistry& registry, std::string_view owner);

}  // namespace plenwick::write
