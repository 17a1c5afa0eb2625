/*
 * Builds the streams of a part's segment database from a filled profile registry. The document
 * metadata streams come first, then a bulk stream of framed record payloads and a Meta stream
 * describing them for each owner, and finally the segment registry. A record with an object recipe
 * takes its payload from that recipe; any other record uses the builder named by its generation
 * contract. Streams are stored by path, so a second write to the same path replaces the first. The
 * closing count against a fixed census catches both missing and colliding streams.
 */
#include "write/part/rse_storage_writer.hpp"

#include <fmt/format.h>

#include "storage/rse/storage_name.hpp"
#include "write/part/brep_records.hpp"
#include "write/part/curve_caches.hpp"
#include "write/profile/field_policies.hpp"
#include "write/rse/bulk_writer.hpp"
#include "write/rse/meta_writer.hpp"
#include "write/rse/segment_registry_writer.hpp"

namespace plenwick::write {
namespace {

// record_class_index stores the class position in one byte, so positions above 255 fail the
// budget.
constexpr std::size_t kMaxClassIndex = 255;
// Eight owners' Meta and bulk streams and the registry, besides the
// document streams: five, and two property sets with the metadata.
constexpr std::size_t kSegmentStreams = 8 * 2 + 1;
constexpr std::size_t kDocumentStreams = 5;
constexpr std::size_t kMetadataStreams = 2;

// One owner's Meta and bulk stream into `streams`.
Status write_owner(const ProfileRegistry& registry, const ProfileValue& owner, OutputStreams& streams) {
    PW_ASSIGN_OR_RETURN(std::string_view name, profile_text(owner, "name"));
    // Only a failure matters here: an owner whose classes member is not an array stops before any
    // payload is built.
    PW_TRY(profile_array(owner, "classes"));
    PW_ASSIGN_OR_RETURN(std::vector<const ProfileValue*> records, owner_records(registry, name));
    BulkBodyWriter bulk;
    // Lengths are pushed in the same order that records are appended to the bulk body, so the Meta
    // stream's i-th length matches the i-th framed record.
    std::vector<std::uint32_t> lengths;
    lengths.reserve(records.size());
    for (const ProfileValue* record : records) {
        PW_ASSIGN_OR_RETURN(Bytes payload, build_record_payload(registry, *record));
        PW_ASSIGN_OR_RETURN(std::uint8_t class_index, record_class_index(owner, *record, payload.size()));
        bulk.append_record(class_index, ByteView(payload));
        lengths.push_back(static_cast<std::uint32_t>(payload.size()));
    }
    PW_TRY(bulk.finish(registry, owner));
    PW_ASSIGN_OR_RETURN(Bytes bulk_stream, bulk_stream_envelope(ByteView(bulk.body())));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* endpoints, profile_array(registry.profile, "endpoints"));
    // Only the profile endpoints that belong to this owner's name go into its Meta stream.
    const std::vector<const ProfileValue*> owner_endpoints = owner_items(*endpoints, name);
    PW_ASSIGN_OR_RETURN(Bytes meta_stream,
                        write_meta_stream(registry, MetaOwnerInput{owner, lengths, owner_endpoints}));
    PW_ASSIGN_OR_RETURN(GuidBytes segment, owner_segment_guid(registry, name));
    // Both paths derive from the owner's segment GUID, so two owners sharing a segment would
    // overwrite each other's streams.
    streams.insert_or_assign(rse::meta_stream_path(segment), std::move(meta_stream));
    streams.insert_or_assign(rse::bulk_stream_path(segment), std::move(bulk_stream));
    return Ok{};
}

}  // namespace

Result<Bytes> build_record_payload(const ProfileRegistry& registry, const ProfileValue& record) {
    const ProfileValue* recipe = profile_member(record, "recipe");
    // An object recipe takes precedence over generation_contract. A contract that none of the four
    // branches knows fails with missing constructor followed by the contract text.
    if (recipe && recipe->is_object()) return resolve_recipe_fields(registry, record);
    PW_ASSIGN_OR_RETURN(std::string_view contract, profile_text(record, "generation_contract"));
    if (contract == "graphics-curves" || contract == "graphics-entity") return fill_graphics_records(registry, record);
    if (contract == kSourceCarrier || contract == kResultCarrier) return build_carrier_payload(registry, record);
    if (contract == kBrepShell) return build_shell_payload(registry, record);
    return Error(fmt::format(fmt::runtime(kMissingConstructor), contract));
}

Result<std::uint8_t> record_class_index(const ProfileValue& owner, const ProfileValue& record, std::size_t payload) {
    const ProfileValue* classes = profile_member(owner, "classes");
    const ProfileValue* cls = profile_member(record, "class");
    const ProfileValue null_class;
    std::optional<std::size_t> index;
    // The first class whose guid equals the record's class wins. A missing guid and a missing
    // class both compare as a default ProfileValue, so they match each other.
    if (classes && classes->is_array()) {
        for (std::size_t i = 0; i < classes->size() && !index; ++i) {
            const ProfileValue* guid = profile_member((*classes)[i], "guid");
            if ((guid ? *guid : null_class) == (cls ? *cls : null_class)) index = i;
        }
    }
    if (!index) return Error(std::string(kRecordClassMissing));
    // A 40-byte payload at class position 3 passes. An empty payload, a payload over 1000000
    // bytes, or a position of 256 fails.
    if (*index > kMaxClassIndex || payload == 0 || payload > kMaxRecordPayload) return Error(std::string(kRecordBudget));
    return static_cast<std::uint8_t>(*index);
}

Result<OutputStreams> write_rse_storage(const ProfileRegistry& registry, const WallClock& clock) {
    PW_ASSIGN_OR_RETURN(OutputStreams streams, write_document_metadata(registry, clock));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* owners, profile_array(registry.profile, "owners"));
    for (const ProfileValue& owner : *owners) PW_TRY(write_owner(registry, owner, streams));
    PW_ASSIGN_OR_RETURN(Bytes segment_info, write_segment_registry(registry));
    streams.insert_or_assign(std::string(rse::kSegmentRegistryPath), std::move(segment_info));
    // The census is 17 owner and registry streams plus 5 document streams, plus 2 when document
    // metadata is present: 22 or 24 in all. An owner count other than eight, or two writes to one
    // path, changes the total and fails the census.
    const std::size_t expected =
        kSegmentStreams + kDocumentStreams + (registry.document_metadata ? kMetadataStreams : 0);
    if (streams.size() != expected) return Error(std::string(kStreamCensusDiffers));
    return streams;
}

}  // namespace plenwick::write
