/*
 * Turns one profile record into its payload bytes. resolve_recipe_fields walks the record's recipe
 * fields in order, finds each field's policy by name in kPolicies and computes a value from a
 * FieldContext, then passes that value with the field's kind to encode_typed_field. Policies read
 * the registry built beforehand: the authored box names, the box model, the per-owner objects with
 * their ordinals and keys, the profile's endpoints and the label census. The first failing field
 * ends the call with its error, and no partial payload is returned.
 */
#include "write/profile/field_policies.hpp"

#include <fmt/format.h>

#include "write/profile/box_geometry.hpp"

namespace plenwick::write {
namespace {

// Borrowed views used while one field is computed; owner and role point into the record's own
// strings, so the record must stay alive while a policy runs.
struct FieldContext {
    const ProfileRegistry& registry;
    const ProfileValue& record;
    const ProfileValue& recipe;
    const ProfileValue& field;
    std::string_view owner;
    std::string_view role;
};

using Policy = Result<ProfileValue> (*)(const FieldContext&);

ProfileValue constant(std::uint64_t v) { return ProfileValue(v); }

struct NameRole {
    std::string_view text_role;
    std::string AuthoredBox::*name;
};

// Several text roles map to the same member, and the lookup takes the first exact match.
constexpr NameRole kNameRoles[] = {
    {"document-name", &AuthoredBox::document_name},
    {"feature-name", &AuthoredBox::feature_name},
    {"body-name", &AuthoredBox::body_name},
    {"f7676ab1-11d2-3618-a000-1280d694c7c9/profile-key:4", &AuthoredBox::document_name},
    {"f7676ab2-11d2-3618-a000-1280d694c7c9/profile-key:40", &AuthoredBox::feature_name},
    {"dd1adf96-4b8f-8262-0930-74b9bed6c949/profile-key:41", &AuthoredBox::body_name},
};

// The value is a copy of the named string of the authored box that the registry points at.
Result<ProfileValue> text_policy(const FieldContext& c) {
    PW_ASSIGN_OR_RETURN(std::string_view text_role, profile_text(c.field, "text_role"));
    for (const NameRole& n : kNameRoles)
        if (n.text_role == text_role) return ProfileValue(c.registry.authored_box->*n.name);
    return Error("unknown name role");
}

// Coordinates 0 to 2 pick x, y, z of corner 0, the box minimum, and 3 to 5 pick them from corner
// 6, the maximum; for example, 4 gives corners[6][1], the largest y. A missing coordinate reads as
// null and fails the u32 check.
Result<ProfileValue> body_bounds_policy(const FieldContext& c) {
    PW_ASSIGN_OR_RETURN(std::uint32_t coordinate, profile_u32(member_or_null(c.field, "coordinate")));
    if (coordinate > 5) return Error("invalid body bounds coordinate");
    PW_ASSIGN_OR_RETURN(auto corners, box_corners(c.registry.box_model));
    const Corner& corner = coordinate < 3 ? corners[0] : corners[6];
    return ProfileValue(corner[coordinate % 3]);
}

// Returns the key of this record's own owner/role object, so an unkeyed record fails; the key is
// widened so it reaches the encoder as an unsigned number.
Result<ProfileValue> assigned_key_policy(const FieldContext& c) {
    PW_ASSIGN_OR_RETURN(const RegistryObject* object, lookup_registry_object(c.registry, c.owner, c.role));
    if (!object->key) return Error("absent assigned key");
    return ProfileValue(std::uint64_t{*object->key});
}

constexpr std::string_view kSourceCarrier = "source-carrier";

// A DC helper's kernel reference must name the segment's source carrier.
Status check_kernel_target(const FieldContext& c, std::string_view target_role) {
    // Records that lack role or generation_contract text are skipped; they do not fail the check.
    PW_ASSIGN_OR_RETURN(std::vector<const ProfileValue*> records, owner_records(c.registry, c.owner));
    for (const ProfileValue* r : records) {
        auto role = profile_text(*r, "role");
        auto contract = profile_text(*r, "generation_contract");
        if (role && contract && *role == target_role && *contract == kSourceCarrier) return Ok{};
    }
    return Error("DC helper kernel target is not a source carrier");
}

// The target lives in the same owner as the record, and its class must match the field's
// target_class. Through resolve_local_reference the result is the target's ordinal plus one, with
// the top bit set for local_qualified.
Result<ProfileValue> local_reference_policy(const FieldContext& c) {
    PW_ASSIGN_OR_RETURN(std::string_view target_role, profile_text(c.field, "target_role"));
    PW_ASSIGN_OR_RETURN(const RegistryObject* target, lookup_registry_object(c.registry, c.owner, target_role));
    PW_ASSIGN_OR_RETURN(std::string_view target_class, profile_text(c.field, "target_class"));
    if (target_class != target->cls) return Error("local target class differs");
    auto contract = profile_text(c.record, "generation_contract");
    auto name = profile_text(c.field, "name");
    // Only the kernel_reference field of a dc-helper record gets the source-carrier check; other
    // references skip it.
    if (contract && *contract == "dc-helper" && name && *name == "kernel_reference")
        PW_TRY(check_kernel_target(c, target_role));
    PW_ASSIGN_OR_RETURN(std::string_view namespace_text, profile_text(c.field, "namespace"));
    PW_ASSIGN_OR_RETURN(std::uint32_t reference,
                        resolve_local_reference(c.registry, c.owner, target_role, namespace_text));
    return ProfileValue(std::uint64_t{reference});
}

// Replaces non-overlapping matches from left to right and copies the text between them unchanged.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t next = text.find(from, at);
        if (next == std::string_view::npos) break;
        out.append(text.substr(at, next - at));
        out.append(to);
        at = next + from.size();
    }
    out.append(text.substr(at));
    return out;
}

// The 1-based number of the owner's endpoint that the field names.
Result<ProfileValue> registry_reference_policy(const FieldContext& c) {
    // The field spells keys as "/profile-key:", while endpoints are matched against the "/key:"
    // form, so the wanted text is rewritten first.
    PW_ASSIGN_OR_RETURN(std::string_view target_role, profile_text(c.field, "target_role"));
    const std::string wanted = replace_all(target_role, "/profile-key:", "/key:");
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* endpoints, profile_array(c.registry.profile, "endpoints"));
    std::uint64_t number = 0;
    // Numbering counts every endpoint of this owner in profile order, matched or not, so if the
    // owner's third endpoint is the match, the result is 3.
    for (const ProfileValue* endpoint : owner_items(*endpoints, c.owner)) {
        ++number;
        PW_ASSIGN_OR_RETURN(std::string_view target_owner, profile_text(*endpoint, "target_owner"));
        const ProfileValue* role = profile_member(*endpoint, "target_role");
        const std::string_view role_text =
            role && role->is_string() ? std::string_view(role->get_ref<const std::string&>()) : "omitted-cache-endpoint";
        bool matches = fmt::format("{}/{}", target_owner, role_text) == wanted;
        if (!matches) {
            // The second form, "owner/class/key:N", needs target_class text and a u32
            // target_key_role on every endpoint that fails the first form; otherwise the whole
            // resolution fails.
            PW_ASSIGN_OR_RETURN(std::string_view target_class, profile_text(*endpoint, "target_class"));
            PW_ASSIGN_OR_RETURN(std::uint32_t key, profile_u32(member_or_null(*endpoint, "target_key_role")));
            matches = fmt::format("{}/{}/key:{}", target_owner, target_class, key) == wanted;
        }
        if (!matches) continue;
        // A text match counts only if the endpoint's target_class and target_owner equal the
        // field's as JSON values; otherwise the search goes on to later endpoints.
        if (member_or_null(*endpoint, "target_class") == member_or_null(c.field, "target_class") &&
            member_or_null(*endpoint, "target_owner") == member_or_null(c.field, "target_owner"))
            return ProfileValue(number);
    }
    return Error(fmt::format("unresolved registry field {}", wanted));
}

struct PolicyEntry {
    std::string_view name;
    Policy compute;
};

// Policy names are matched exactly against a field's "policy" text. The constant policies return
// the same number for every record.
const PolicyEntry kPolicies[] = {
    {"text", text_policy},
    {"fixed", [](const FieldContext& c) -> Result<ProfileValue> { return member_or_null(c.field, "value"); }},
    {"geometry",
     [](const FieldContext& c) { return resolve_geometry_field(c.registry, c.recipe, c.field); }},
    {"view_state", [](const FieldContext&) -> Result<ProfileValue> { return constant(0x3000); }},
    {"body-bounds", body_bounds_policy},
    {"assigned_key", assigned_key_policy},
    {"local_reference", local_reference_policy},
    {"fresh-next-label", [](const FieldContext&) -> Result<ProfileValue> { return constant(12); }},
    {"body_document_id", [](const FieldContext&) -> Result<ProfileValue> { return constant(2); }},
    {"registry_reference", registry_reference_policy},
    {"fresh-next-document", [](const FieldContext&) -> Result<ProfileValue> { return constant(16); }},
    {"topology-label-count",
     [](const FieldContext& c) -> Result<ProfileValue> { return constant(c.registry.label_census.count); }},
    {"fresh-feature-counter", [](const FieldContext&) -> Result<ProfileValue> { return constant(1); }},
    {"browser_group_terminal", [](const FieldContext&) -> Result<ProfileValue> { return constant(0); }},
};

}  // namespace

Result<Bytes> resolve_recipe_fields(const ProfileRegistry& registry, const ProfileValue& record) {
    PW_ASSIGN_OR_RETURN(std::string_view owner, profile_text(record, "owner"));
    PW_ASSIGN_OR_RETURN(std::string_view role, profile_text(record, "role"));
    // A record without a recipe reads as null, which profile_array reports as a missing "fields"
    // array.
    const ProfileValue& recipe = member_or_null(record, "recipe");
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* fields, profile_array(recipe, "fields"));
    StructWriter payload;
    for (const ProfileValue& field : *fields) {
        PW_ASSIGN_OR_RETURN(std::string_view policy, profile_text(field, "policy"));
        const PolicyEntry* entry = nullptr;
        for (const PolicyEntry& p : kPolicies)
            if (p.name == policy) entry = &p;
        if (!entry) return Error(fmt::format("unknown field policy {}", policy));
        const FieldContext context{registry, record, recipe, field, owner, role};
        PW_ASSIGN_OR_RETURN(ProfileValue value, entry->compute(context));
        PW_ASSIGN_OR_RETURN(std::string_view kind, profile_text(field, "kind"));
        // Encoding runs after the policy, so a value of the wrong form for the field's kind fails
        // here, not in the policy.
        PW_TRY(encode_typed_field(payload, kind, value));
    }
    return payload.take();
}

}  // namespace plenwick::write
