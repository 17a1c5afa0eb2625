/*
 * Encodes the records of each assembly segment and the bulk stream that carries them.
 * encode_iam_records walks the allocation graph's owners in ascending name order. For each segment
 * it first indexes roles and checks assigned keys, then turns each record's recipe into a payload:
 * either a field list resolved through the policies in field_value, or a carrier around the model
 * built by empty_model. encode_iam_bulk_stream then lays those payloads out with their class
 * index, size and trailer, followed by the roots and root pairs. Record numbers are 1-based
 * positions in the segment's record list, sometimes marked with the qualified bit.
 */
#include "write/assembly/iam_records.hpp"

#include "base/guid.hpp"
#include "solid/author/authored_model.hpp"
#include "solid/sab/sab_format.hpp"
#include "solid/sab/sab_writer.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "write/part/brep_records.hpp"
#include "write/part/kernel_labels.hpp"
#include "write/rse/bulk_writer.hpp"

#include <fmt/format.h>
#include <optional>
#include <set>

namespace plenwick::write {
namespace {

// The high bit marks a record number as qualified; it is used for qualified local references,
// carrier numbers and helpers.
constexpr std::uint32_t kQualified = 0x80000000u;
constexpr std::size_t kMaxPayloadBytes = 1000000;
// Assigned keys must lie in 1 to 65534 and be unique within a segment, and u48 field values must
// stay below 2^48.
constexpr std::uint64_t kMaxKey = 65534;
constexpr std::uint64_t kU48Limit = std::uint64_t{1} << 48;
constexpr std::string_view kDcSegment = "AmDcSegment";
constexpr std::string_view kBrepSegment = "AmBREPSegment";
constexpr std::string_view kProductId = "plenwick";

// Maps a class GUID text to the one property appended after records of that class in the bulk
// stream: its name, its type word and the width of its zeroed value.
struct Trailer {
    std::string_view cls;
    std::string_view property;
    std::uint32_t type;
    std::size_t value_bytes;
};
constexpr Trailer kTrailers[] = {
    {"6759d870-11d2-7838-6000-94b70b02ecb0", "EnabledExtraAlpha", 1, 3},
    {"1e5cbb86-11d2-b0cd-6000-aab70b02ecb0", "Exposure", 10, 6},
};

// role_of maps each record's role to its index in `records`; records and nodes point into the
// graph, so the graph must outlive the context.
struct SegmentContext {
    std::map<std::string, std::size_t, std::less<>> role_of;
    const ProfileValue::array_t* records = nullptr;
    const ProfileValue::array_t* nodes = nullptr;
};

// Resolves one field's value by its policy. Registry and local references become 1-based numbers:
// a target found at node or record index 2 yields 3, and the local_qualified namespace sets the
// high bit, giving 0x80000003. A local reference also requires the target record's class to equal
// the field's target_class. document-state returns the text from uuid_v5_text over the document id
// and the state role.
Result<ProfileValue> field_value(const ProfileValue& field, std::string_view policy, const ProfileValue& record,
                                 const SegmentContext& segment, const AssemblyPlan& plan) {
    if (policy == "fixed") return member_or_null(field, "value");
    if (policy == "assigned-key") return member_or_null(record, "assigned_key");
    if (policy == "registry-reference") {
        const ProfileValue& target = member_or_null(field, "target_node");
        for (std::size_t i = 0; i < segment.nodes->size(); ++i)
            if ((*segment.nodes)[i] == target) return ProfileValue(std::uint64_t{i + 1});
        return Error(std::string(kUnresolvedRegistryReference));
    }
    if (policy == "local-reference") {
        PW_ASSIGN_OR_RETURN(std::string_view role, profile_text(field, "target_role"));
        auto found = segment.role_of.find(role);
        if (found == segment.role_of.end()) return Error(std::string(kUnresolvedLocalReference));
        const ProfileValue& target = (*segment.records)[found->second];
        if (member_or_null(target, "class") != member_or_null(field, "target_class"))
            return Error(std::string(kIamTargetClassDiffers));
        PW_ASSIGN_OR_RETURN(std::string_view ns, profile_text(field, "namespace"));
        const std::uint64_t number = found->second + 1;
        if (ns == "local_bare") return ProfileValue(number);
        if (ns == "local_qualified") return ProfileValue(number | kQualified);
        return Error(std::string(kInvalidReferenceNamespace));
    }
    if (policy == "document-state") {
        PW_ASSIGN_OR_RETURN(std::string_view role, profile_text(field, "state_role"));
        const std::optional<std::string> text = uuid_v5_text(plan.document_id, role);
        if (!text) return Error(std::string(kInvalidGuidText));
        return ProfileValue(*text);
    }
    if (policy == "document-revision") return ProfileValue(plan.creation_revision_id);
    return Error(std::string(kUnknownIamPolicy));
}

// Encodes the recipe's fields in order with their resolved values; an empty result, or one over
// kMaxPayloadBytes, fails with kIamRecordBudget.
Result<Bytes> fields_payload(const ProfileValue& record, const ProfileValue& recipe, const SegmentContext& segment,
                             const AssemblyPlan& plan) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* fields, profile_array(recipe, "fields"));
    StructWriter out;
    for (const ProfileValue& field : *fields) {
        PW_ASSIGN_OR_RETURN(std::string_view policy, profile_text(field, "policy"));
        PW_ASSIGN_OR_RETURN(ProfileValue value, field_value(field, policy, record, segment, plan));
        PW_ASSIGN_OR_RETURN(std::string_view kind, profile_text(field, "kind"));
        PW_TRY(encode_u48_field(out, kind, value));
    }
    if (out.size() == 0 || out.size() > kMaxPayloadBytes) return Error(std::string(kIamRecordBudget));
    return out.take();
}

// The empty model: header, one history stream with one delta state, no entities.
Bytes empty_model(std::string_view segment) {
    StructWriter out;
    out.raw(sab::kAsmSignature).u32(sab::kWriteSaveVersion).u32(0).u32(1).u32(3);
    put_sab_short_string(out, kProductId);
    put_sab_short_string(out, sab::write_kernel_version());
    put_sab_short_string(out, "");
    for (double v : {author::kUnitsScale, author::kResabs, author::kResnor}) out.u8(sab::tag::kFloat64).f64(v);
    put_sab_identifier(out, author::record::kAsmHeader);
    put_sab_ref(out, -1);
    put_sab_int(out, -1);
    put_sab_short_string(out, sab::kWriteAsmVersion);
    out.u8(sab::tag::kTerminator);
    put_sab_identifier(out, sab::kAsmHistoryBegin);
    put_sab_identifier(out, sab::kHistoryStream);
    put_sab_ints(out, {2, 2, 0, 0});
    put_sab_refs(out, {-1, 0, 0, -1});
    out.u8(sab::tag::kTerminator);
    put_sab_identifier(out, sab::kDeltaState);
    put_sab_ints(out, {2, 1, 0});
    put_sab_refs(out, {-1, -1, 0, -1, 0});
    out.u8(sab::tag::kFalse);
    // Only the tail of the delta state differs: the BREP segment gets two zero ints, and any other
    // segment gets an int, a reference and four zero ints.
    if (segment == kBrepSegment) {
        put_sab_ints(out, {0, 0});
    } else {
        put_sab_int(out, 1);
        put_sab_ref(out, 0);
        put_sab_ints(out, {0, 0, 0, 0});
    }
    out.u8(sab::tag::kTerminator);
    put_sab_identifier(out, sab::kAsmHistoryEnd);
    put_sab_identifier(out, sab::kAsmEndMarker);
    return out.take();
}

// The first matching trailer is written as flag byte 1, a count of 1, the property name, its type,
// zeroed value bytes and fixed closing fields; any other class gets a single 0 byte.
Status append_trailer(StructWriter& out, std::string_view cls) {
    for (const Trailer& t : kTrailers) {
        if (t.cls != cls) continue;
        out.u8(1).u32(1).str8(t.property).u32(t.type).zeros(t.value_bytes).u16(6).u16(0x3000).u32(0);
        return Ok{};
    }
    out.u8(0);
    return Ok{};
}

}  // namespace

// Only kind u48 is handled here: an unsigned value below 2^48 is written as six little-endian
// bytes, so 0x010203 becomes 03 02 01 00 00 00. Other kinds go to encode_typed_field.
Status encode_u48_field(StructWriter& out, std::string_view kind, const ProfileValue& value) {
    if (kind != "u48") return encode_typed_field(out, kind, value);
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() >= kU48Limit) return Error(std::string(kInvalidIamU48));
    const std::uint64_t v = value.get<std::uint64_t>();
    for (int i = 0; i < 6; ++i) out.u8(static_cast<std::uint8_t>(v >> (8 * i)));
    return Ok{};
}

// Writes the array's values as u32 words with no count, so callers must write the length first.
Status encode_profile_words(StructWriter& out, const ProfileValue& value) {
    if (!value.is_array()) return Error(std::string(kMissingIamWords));
    for (const ProfileValue& word : value) {
        PW_ASSIGN_OR_RETURN(std::uint32_t v, profile_u32(word));
        out.u32(v);
    }
    return Ok{};
}

// number and helper are 1-based record references, and the number always gets the qualified bit;
// the flag passed to carrier_payload is false only for the DC segment.
Bytes empty_carrier_payload(std::string_view segment, std::uint16_t key, std::uint32_t number, std::uint32_t helper) {
    return carrier_payload(key, segment != kDcSegment, ByteView(empty_model(segment)), number | kQualified, 2, helper);
}

Result<SegmentPayloads> encode_iam_records(const ProfileValue& graph, const AssemblyPlan& plan) {
    const ProfileValue& owners = member_or_null(graph, "owners");
    if (!owners.is_object()) return Error("missing profile array owners");
    // Ascending order of the segment name.
    std::map<std::string, const ProfileValue*> ordered;
    for (const auto& [name, records] : owners.items()) ordered.emplace(name, &records);
    SegmentPayloads out;
    for (const auto& [name, records_value] : ordered) {
        if (!records_value->is_array()) return Error(fmt::format("missing profile array {}", name));
        SegmentContext segment;
        segment.records = &records_value->get_ref<const ProfileValue::array_t&>();
        std::set<std::uint64_t> keys;
        // The first pass indexes every role before any payload is built, so local references and
        // carrier helpers may point at later records. Roles must be unique; keys are optional but,
        // when present, must be unique and within 1 to 65534.
        for (std::size_t r = 0; r < segment.records->size(); ++r) {
            const ProfileValue& record = (*segment.records)[r];
            PW_ASSIGN_OR_RETURN(std::string_view role, profile_text(record, "role"));
            if (!segment.role_of.emplace(std::string(role), r).second) return Error(std::string(kDuplicateIamRole));
            const ProfileValue& key = member_or_null(record, "assigned_key");
            if (key.is_null()) continue;
            PW_ASSIGN_OR_RETURN(std::uint32_t k, profile_u32(key));
            if (k < 1 || k > kMaxKey || !keys.insert(k).second) return Error(std::string(kInvalidIamKey));
        }
        // registry_nodes must hold an array under the segment's name, even if no field refers to
        // it.
        PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* nodes,
                            profile_array(member_or_null(graph, "registry_nodes"), name));
        segment.nodes = nodes;
        std::vector<Bytes> payloads;
        for (std::size_t r = 0; r < segment.records->size(); ++r) {
            const ProfileValue& record = (*segment.records)[r];
            const ProfileValue& recipe = member_or_null(record, "recipe");
            const ProfileValue& kind = member_or_null(recipe, "kind");
            if (kind == "fields") {
                PW_ASSIGN_OR_RETURN(Bytes payload, fields_payload(record, recipe, segment, plan));
                payloads.push_back(std::move(payload));
            } else if (kind == "empty-asm-carrier") {
                // A helper_role, if given, becomes the helper record's qualified 1-based number;
                // without one the helper stays 0.
                std::uint32_t helper = 0;
                const ProfileValue& helper_role = member_or_null(recipe, "helper_role");
                if (helper_role.is_string()) {
                    auto found = segment.role_of.find(helper_role.get_ref<const std::string&>());
                    if (found == segment.role_of.end()) return Error(std::string(kUnresolvedCarrierHelper));
                    helper = static_cast<std::uint32_t>(found->second + 1) | kQualified;
                }
                // The carrier's key range was checked in the first pass, so the u16 cast keeps it
                // whole.
                PW_ASSIGN_OR_RETURN(std::uint32_t key, profile_u32(member_or_null(record, "assigned_key")));
                // Only the DC and BREP segments may hold carriers.
                if (name != kDcSegment && name != kBrepSegment) return Error(std::string(kUnknownCarrierOwner));
                payloads.push_back(empty_carrier_payload(name, static_cast<std::uint16_t>(key),
                                                         static_cast<std::uint32_t>(r + 1), helper));
            } else {
                return Error(std::string(kUnknownIamRecipe));
            }
        }
        // Payloads keep record order, so payload i belongs to record i.
        out.emplace(name, std::move(payloads));
    }
    return out;
}

// Writes one entry per record and payload pair: a u32 of kWrittenTypeIndexFlag with the record's
// class position, the payload, its byte length after it, and the trailer. Only min(records,
// payloads) pairs are written, and class positions above 255 fail.
Result<Bytes> encode_iam_bulk_stream(const ProfileValue& owner_table, const ProfileValue::array_t& records,
                                     std::span<const Bytes> payloads) {
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* classes, profile_array(owner_table, "classes"));
    StructWriter body;
    const std::size_t pairs = std::min(records.size(), payloads.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        const ProfileValue& cls = member_or_null(records[i], "class");
        std::optional<std::size_t> index;
        for (std::size_t c = 0; c < classes->size() && !index; ++c)
            if (member_or_null((*classes)[c], "guid") == cls) index = c;
        if (!index) return Error(std::string(kUnregisteredIamClass));
        if (*index > 255) return Error(std::string(kIamClassBudget));
        body.u32(kWrittenTypeIndexFlag | static_cast<std::uint32_t>(*index))
            .raw(ByteView(payloads[i]))
            .u32(static_cast<std::uint32_t>(payloads[i].size()));
        PW_ASSIGN_OR_RETURN(std::string_view text, profile_text(records[i], "class"));
        PW_TRY(append_trailer(body, text));
    }
    // After the terminal marker come the root count as a u16, the root words, then the root pair
    // count as a u32 and each pair as a u32 word and a u16 short.
    body.u32(rse::kBulkTerminalMarker);
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* roots, profile_array(owner_table, "roots"));
    body.u16(static_cast<std::uint16_t>(roots->size()));
    PW_TRY(encode_profile_words(body, member_or_null(owner_table, "roots")));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* root_pairs, profile_array(owner_table, "root_pairs"));
    body.u32(static_cast<std::uint32_t>(root_pairs->size()));
    for (const ProfileValue& pair : *root_pairs) {
        PW_ASSIGN_OR_RETURN(std::uint32_t word, profile_member_u32(pair, "word"));
        PW_ASSIGN_OR_RETURN(std::uint32_t short_word, profile_member_u32(pair, "short"));
        body.u32(word).u16(static_cast<std::uint16_t>(short_word));
    }
    return bulk_stream_envelope(ByteView(body.bytes()));
}

}  // namespace plenwick::write
