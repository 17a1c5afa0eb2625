/*
 * Serializes the segment registry stream from the profile: a count of owners, one entry per owner,
 * a zero word, then the target-class and context GUID lists. The distinct GUID texts of all
 * endpoints are gathered and numbered first, because each endpoint node in an entry stores its
 * class and context as positions in those two lists. Each entry copies most of its words from the
 * owner's profile object and derives a few (record count, maximum key, node count) from the
 * registry helpers. Any missing field or failed lookup ends the whole write with that error.
 */
#include "write/rse/segment_registry_writer.hpp"

#include <map>
#include <string>

#include "base/struct_writer.hpp"
#include "write/profile/record_encoding.hpp"
#include "write/version_tuples.hpp"

namespace plenwick::write {
namespace {

// State words the writer derives instead of copying from the profile.
constexpr std::size_t kStateRecords = 3;
// Together with kStateRecords, these are positions in an owner's registry_state array whose stored
// word is replaced: position 3 gets the owner's record count, position 4 its maximum key.
constexpr std::size_t kStateMaxKey = 4;
// Position 5 gets the node count, which is the owner's endpoint count plus one.
constexpr std::size_t kStateNodes = 5;

// A sorted list of distinct GUID texts and each text's position in it.
using GuidList = std::map<std::string_view, std::uint16_t, std::less<>>;

// Keys are string_views into the profile's strings, so these lists can only be used while the
// registry profile is alive.
struct GlobalLists {
    GuidList target_classes;
    GuidList contexts;
};

// Gathers every endpoint's target_class and context_guid text; emplace keeps one key per distinct
// text, so duplicates collapse. Fails unless exactly 19 classes and 13 contexts result, then
// numbers each list in the map's sorted order: the texts b, a, b give a→0 and b→1.
Result<GlobalLists> global_lists(const ProfileValue::array_t& endpoints) {
    GlobalLists lists;
    for (const ProfileValue& endpoint : endpoints) {
        PW_ASSIGN_OR_RETURN(std::string_view cls, profile_text(endpoint, "target_class"));
        PW_ASSIGN_OR_RETURN(std::string_view context, profile_text(endpoint, "context_guid"));
        lists.target_classes.emplace(cls, 0);
        lists.contexts.emplace(context, 0);
    }
    if (lists.target_classes.size() != kRegistryTargetClasses || lists.contexts.size() != kRegistryContexts)
        return Error(std::string(kRegistryCensusDiffers));
    // Positions are assigned only after the census check, so the uint16 counters stay below the
    // fixed counts.
    for (GuidList* list : {&lists.target_classes, &lists.contexts}) {
        std::uint16_t position = 0;
        for (auto& [text, index] : *list) index = position++;
    }
    return lists;
}

// Writes the size as a u32, then each text parsed to GUID bytes in sorted key order, which is the
// order the positions from global_lists refer to; an unparsable text ends the write with its
// error.
Status put_guid_list(StructWriter& out, const GuidList& list) {
    out.u32(static_cast<std::uint32_t>(list.size()));
    for (const auto& entry : list) {
        PW_ASSIGN_OR_RETURN(GuidBytes guid, parse_profile_guid(entry.first));
        out.guid(guid);
    }
    return Ok{};
}

// An endpoint whose target_owner is absent or not a string counts as pointing nowhere.
bool targets(const ProfileValue& endpoint, std::string_view owner) {
    const ProfileValue* target = profile_member(endpoint, "target_owner");
    return target && target->is_string() && target->get_ref<const std::string&>() == owner;
}

// Entry layout: counted UTF-16 name, segment GUID, document id, a zero word, the object-owner
// count, the state words, the counted kind, the type words, the save version tuple, an
// empty-owners flag, one item per object owner, then one node per endpoint of this owner.
Status put_entry(StructWriter& out, const ProfileRegistry& registry, const ProfileValue& owner,
                 const ProfileValue::array_t& all_endpoints, const GlobalLists& lists) {
    PW_ASSIGN_OR_RETURN(std::string_view name, profile_text(owner, "name"));
    const std::vector<const ProfileValue*> endpoints = owner_items(all_endpoints, name);
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* object_owners, profile_array(owner, "object_owners"));
    PW_ASSIGN_OR_RETURN(GuidBytes segment, owner_segment_guid(registry, name));

    put_utf16_counted(out, name);
    out.guid(segment).guid(registry.document_id).u32(0).u32(static_cast<std::uint32_t>(object_owners->size()));

    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* state, profile_array(owner, "registry_state"));
    // The length of the state array decides how many words are written; the derived words appear
    // only if the array reaches those positions.
    for (std::size_t i = 0; i < state->size(); ++i) {
        if (i == kStateRecords) {
            PW_ASSIGN_OR_RETURN(std::vector<const ProfileValue*> records, owner_records(registry, name));
            out.u32(static_cast<std::uint32_t>(records.size()));
        } else if (i == kStateMaxKey) {
            PW_ASSIGN_OR_RETURN(std::uint16_t max_key, owner_max_key(registry, name));
            out.u32(max_key);
        } else if (i == kStateNodes) {
            // Two endpoints give a node count of 3; the same value closes the last object-owner
            // item below.
            out.u32(static_cast<std::uint32_t>(endpoints.size() + 1));
        } else {
            PW_ASSIGN_OR_RETURN(std::uint32_t word, profile_u32((*state)[i]));
            out.u32(word);
        }
    }

    PW_ASSIGN_OR_RETURN(std::string_view kind, profile_text(owner, "kind"));
    put_utf16_counted(out, kind);
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* type_words, profile_array(owner, "type_words"));
    for (const ProfileValue& word : *type_words) {
        PW_ASSIGN_OR_RETURN(std::uint32_t value, profile_u32(word));
        out.u32(value);
    }
    put_version_tuple(out, kSaveVersionTuple);  // its 0x401F names the segment major, 31
    // 1 when the owner lists no object owners, else 0.
    out.u32(object_owners->empty() ? 1 : 0);

    for (std::size_t j = 0; j < object_owners->size(); ++j) {
        const ProfileValue& target = (*object_owners)[j];
        if (!target.is_string()) return Error(std::string(kObjectOwnerAbsent));
        const std::string& target_name = target.get_ref<const std::string&>();
        std::uint32_t pointing = 0;
        // Counts this owner's endpoints whose target_owner equals the item's target name.
        for (const ProfileValue* endpoint : endpoints) pointing += targets(*endpoint, target_name) ? 1 : 0;
        PW_ASSIGN_OR_RETURN(GuidBytes target_segment, owner_segment_guid(registry, target_name));
        const bool last = j + 1 == object_owners->size();
        out.guid(registry.document_id).u32(0).u8(0).u32(0).guid(target_segment).u32(pointing);
        // Only the last item carries the node count; with three object owners and two endpoints,
        // the three items end in 0, 0 and 3.
        out.u32(last ? static_cast<std::uint32_t>(endpoints.size() + 1) : 0);
    }

    for (const ProfileValue* endpoint : endpoints) {
        PW_ASSIGN_OR_RETURN(std::string_view target, profile_text(*endpoint, "target_owner"));
        // The slot is the position of the first object_owners name equal to the endpoint's target;
        // an endpoint that aims at an unlisted owner fails the write.
        std::size_t slot = 0;
        while (slot < object_owners->size() && !((*object_owners)[slot].is_string() &&
                                                 (*object_owners)[slot].get_ref<const std::string&>() == target))
            ++slot;
        if (slot == object_owners->size()) return Error(std::string(kMissingObjectSlot));
        PW_ASSIGN_OR_RETURN(std::uint32_t interface_index, profile_member_u32(*endpoint, "interface_index"));
        PW_ASSIGN_OR_RETURN(std::string_view cls, profile_text(*endpoint, "target_class"));
        PW_ASSIGN_OR_RETURN(std::string_view context, profile_text(*endpoint, "context_guid"));
        PW_ASSIGN_OR_RETURN(std::uint16_t key, target_key(registry, *endpoint));
        // Slot in the high 16 bits, interface index ORed below: slot 2 with index 5 gives
        // 0x00020005.
        out.u32(static_cast<std::uint32_t>(slot) << 16 | interface_index);
        // Positions come from the global lists that write_segment_registry built from all
        // endpoints before any entry was written.
        out.u16(lists.target_classes.find(cls)->second).u16(lists.contexts.find(context)->second);
        out.u64(0).u32(0).u16(key);
    }
    return Ok{};
}

}  // namespace

// The lists are built before any entry, so a census failure surfaces first and nodes can look up
// their positions, yet they are written after the entries and a zero word.
Result<Bytes> write_segment_registry(const ProfileRegistry& registry) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* endpoints, profile_array(registry.profile, "endpoints"));
    PW_ASSIGN_OR_RETURN(GlobalLists lists, global_lists(*endpoints));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* owners, profile_array(registry.profile, "owners"));

    StructWriter out;
    out.u32(static_cast<std::uint32_t>(owners->size()));
    for (const ProfileValue& owner : *owners) PW_TRY(put_entry(out, registry, owner, *endpoints, lists));
    out.u32(0);
    PW_TRY(put_guid_list(out, lists.target_classes));
    PW_TRY(put_guid_list(out, lists.contexts));
    return out.take();
}

}  // namespace plenwick::write
