/*
 * Builds the registry that the field policies consult and answers lookups on it.
 * build_profile_registry draws a document GUID and one distinct GUID per owner, then gives each
 * record an ordinal within its owner and, when the record is keyed, a 16-bit key, and finally
 * checks every endpoint against those objects. The endpoint pass needs the objects, so this order
 * is fixed. The lookup functions find objects by owner and role, list an owner's profile elements
 * in order, and turn an object's ordinal or key into reference numbers.
 */
#include "write/profile/registry.hpp"

#include <fmt/format.h>
#include <set>

#include "write/profile/decimal.hpp"

namespace plenwick::write {
namespace {

// An owner/role pair whose key is given outright; resolve_profile_key checks these before it
// parses the role text.
struct FixedKey {
    std::string_view owner;
    std::string_view role;
    std::uint16_t key;
};

// Roles whose keys are fixed rather than spelled in the role.
constexpr FixedKey kFixedKeys[] = {
    {"PmAppSegment", "e5dde747-4196-ff57-b19c-fa870db26624/document-id:0", 1336},
    {"PmAppSegment", "e5dde747-4196-ff57-b19c-fa870db26624/document-id:2", 1237},
    {"PmBRepSegment", "geometry_list", 1},
    {"PmBRepSegment", "carrier", 2},
    {"PmBRepSegment", "history_helper", 3},
    {"PmBRepSegment", "feature_map", 4},
    {"PmBRepSegment", "empty_list", 5},
    {"PmBRepSegment", "binding", 6},
    {"PmBRepSegment", "unit", 7},
    {"PmBRepSegment", "geometry", 8},
};

constexpr std::string_view kTargetDiffers = "registry target class/key differs";

// Only a boolean true marks a record keyed; a string "true" or the number 1 leaves it unkeyed.
bool keyed(const ProfileValue& record) {
    const ProfileValue* k = profile_member(record, "keyed");
    return k && k->is_boolean() && k->get<bool>();
}

}  // namespace

Result<std::uint16_t> resolve_profile_key(const ProfileValue& record) {
    PW_ASSIGN_OR_RETURN(std::string_view owner, profile_text(record, "owner"));
    PW_ASSIGN_OR_RETURN(std::string_view role, profile_text(record, "role"));
    for (const FixedKey& f : kFixedKeys)
        if (f.owner == owner && f.role == role) return f.key;
    // The last "/profile-key:" is preferred, and only a role without it falls back to the last
    // "/key:".
    std::size_t at = role.rfind("/profile-key:");
    std::size_t separator = std::string_view("/profile-key:").size();
    if (at == std::string_view::npos) {
        at = role.rfind("/key:");
        separator = std::string_view("/key:").size();
    }
    if (at == std::string_view::npos) return Error("keyed role has no profile key");
    PW_ASSIGN_OR_RETURN(std::string_view cls, profile_text(record, "class"));
    // The text before the separator must equal the record's class: with class "Foo", the role
    // "Foo/profile-key:40" gives key 40, while "Bar/profile-key:40" fails.
    if (role.substr(0, at) != cls) return Error("profile key class differs");
    // Only digits with an optional leading '+' are accepted, and values above 65535 fail in
    // parse_decimal.
    PW_ASSIGN_OR_RETURN(std::uint16_t key, parse_decimal<std::uint16_t>(role.substr(at + separator)));
    if (key == 0 || key == 0xFFFF) return Error("reserved profile key");
    return key;
}

// The profile and box model are moved into the registry, but the box is kept by address, so it
// must outlive the registry.
Result<ProfileRegistry> build_profile_registry(ProfileValue profile, const AuthoredBox& box, sab::SabModel box_model,
                                               const GuidSource& draw) {
    ProfileRegistry registry;
    // Every drawn GUID, the document's included, must be distinct, and a repeat ends the build
    // with an error.
    std::set<GuidBytes> drawn;
    PW_ASSIGN_OR_RETURN(GuidBytes document, draw());
    drawn.insert(document);

    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* owners, profile_array(profile, "owners"));
    for (const ProfileValue& owner : *owners) {
        PW_ASSIGN_OR_RETURN(std::string_view name, profile_text(owner, "name"));
        PW_ASSIGN_OR_RETURN(GuidBytes guid, draw());
        if (!drawn.insert(guid).second) return Error("GUID collision");
        // When two owners share a name, the later GUID is kept.
        registry.segment_guids.insert_or_assign(std::string(name), guid);
    }

    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* records, profile_array(profile, "records"));
    // Ordinals count every record of an owner, keyed or not, starting at 0 in profile order.
    std::map<std::string, std::uint64_t, std::less<>> seen_per_owner;
    std::set<std::pair<std::string, std::uint16_t>, std::less<>> keys_in_use;
    for (const ProfileValue& record : *records) {
        PW_ASSIGN_OR_RETURN(std::string_view owner, profile_text(record, "owner"));
        PW_ASSIGN_OR_RETURN(std::string_view role, profile_text(record, "role"));
        auto counter = seen_per_owner.try_emplace(std::string(owner), 0).first;
        RegistryObject object;
        object.ordinal = counter->second++;
        if (keyed(record)) {
            PW_ASSIGN_OR_RETURN(std::uint16_t key, resolve_profile_key(record));
            // Keys must be unique within an owner, but two owners may use the same key.
            if (!keys_in_use.emplace(std::string(owner), key).second) return Error("duplicate profile key");
            object.key = key;
        }
        PW_ASSIGN_OR_RETURN(std::string_view cls, profile_text(record, "class"));
        object.cls = std::string(cls);
        // An owner/role pair may name only one record.
        if (!registry.objects.try_emplace(RoleKey(owner, role), std::move(object)).second)
            return Error("duplicate record role");
    }

    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* endpoints, profile_array(profile, "endpoints"));
    for (const ProfileValue& endpoint : *endpoints) {
        PW_ASSIGN_OR_RETURN(std::string_view owner, profile_text(endpoint, "target_owner"));
        PW_ASSIGN_OR_RETURN(std::string_view role, profile_text(endpoint, "target_role"));
        PW_ASSIGN_OR_RETURN(const RegistryObject* object, lookup_registry_object(registry, owner, role));
        PW_ASSIGN_OR_RETURN(std::string_view cls, profile_text(endpoint, "target_class"));
        if (cls != object->cls) return Error(std::string(kTargetDiffers));
        const ProfileValue* key_role = profile_member(endpoint, "target_key_role");
        // A missing target_key_role counts as null and fails the u32 check.
        PW_ASSIGN_OR_RETURN(std::uint32_t key, profile_u32(key_role ? *key_role : ProfileValue()));
        // An endpoint may point only at a keyed object, and only with the key that object holds.
        if (!object->key || *object->key != static_cast<std::uint16_t>(key)) return Error(std::string(kTargetDiffers));
    }

    registry.box_model = std::move(box_model);
    registry.profile = std::move(profile);
    registry.authored_box = &box;
    registry.document_id = document;
    // Both identifiers take the one document GUID.
    registry.database_revision_id = document;
    return registry;
}

Result<GuidBytes> owner_segment_guid(const ProfileRegistry& registry, std::string_view owner) {
    auto it = registry.segment_guids.find(owner);
    if (it == registry.segment_guids.end()) return Error(fmt::format("unresolved segment {}", owner));
    return it->second;
}

Result<const RegistryObject*> lookup_registry_object(const ProfileRegistry& registry, std::string_view owner,
                                                     std::string_view role) {
    auto it = registry.objects.find(std::pair<std::string_view, std::string_view>(owner, role));
    if (it == registry.objects.end()) return Error(fmt::format("unresolved {}/{}", owner, role));
    return &it->second;
}

// Keeps the elements' order and skips elements without a string owner; the pointers refer into
// `elements`.
std::vector<const ProfileValue*> owner_items(const ProfileValue::array_t& elements, std::string_view owner) {
    std::vector<const ProfileValue*> out;
    for (const ProfileValue& element : elements) {
        const ProfileValue* o = profile_member(element, "owner");
        if (o && o->is_string() && o->get_ref<const std::string&>() == owner) out.push_back(&element);
    }
    return out;
}

Result<std::vector<const ProfileValue*>> owner_records(const ProfileRegistry& registry, std::string_view owner) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* records, profile_array(registry.profile, "records"));
    return owner_items(*records, owner);
}

Result<std::uint16_t> owner_max_key(const ProfileRegistry& registry, std::string_view owner) {
    PW_ASSIGN_OR_RETURN(std::vector<const ProfileValue*> records, owner_records(registry, owner));
    // Records without role text or without a key are skipped, and an owner with no keyed record
    // fails.
    std::optional<std::uint16_t> largest;
    for (const ProfileValue* record : records) {
        auto role = profile_text(*record, "role");
        if (!role) continue;
        auto it = registry.objects.find(std::pair<std::string_view, std::string_view>(owner, *role));
        if (it == registry.objects.end() || !it->second.key) continue;
        if (!largest || *it->second.key > *largest) largest = it->second.key;
    }
    if (!largest) return Error("owner has no keyed record");
    return *largest;
}

Result<std::uint16_t> target_key(const ProfileRegistry& registry, const ProfileValue& item) {
    PW_ASSIGN_OR_RETURN(std::string_view owner, profile_text(item, "target_owner"));
    PW_ASSIGN_OR_RETURN(std::string_view role, profile_text(item, "target_role"));
    PW_ASSIGN_OR_RETURN(const RegistryObject* object, lookup_registry_object(registry, owner, role));
    if (!object->key) return Error("registry points at keyless object");
    return *object->key;
}

Result<std::uint32_t> resolve_local_reference(const ProfileRegistry& registry, std::string_view owner,
                                              std::string_view role, std::string_view namespace_text) {
    PW_ASSIGN_OR_RETURN(const RegistryObject* object, lookup_registry_object(registry, owner, role));
    // Ordinals start at 0, so references start at 1; for example, ordinal 4 gives 5 bare and
    // 0x80000005 qualified.
    const auto number = static_cast<std::uint32_t>(object->ordinal + 1);
    if (namespace_text == "local_bare") return number;
    if (namespace_text == "local_qualified") return 0x80000000u | number;
    return Error("unknown local reference namespace");
}

}  // namespace plenwick::write
