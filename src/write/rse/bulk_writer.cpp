/*
 * Produces one owner's bulk stream: BulkBodyWriter appends framed records, finish adds the
 * terminal marker and a table mapping each index role to its record number through the registry,
 * and bulk_stream_envelope compresses the body into one zstd frame behind the envelope GUID and
 * codec word.
 */
#include "write/rse/bulk_writer.hpp"

#include <zstd.h>

#include "storage/rse/bulk_stream.hpp"
#include "write/profile/record_encoding.hpp"

namespace plenwick::write {
namespace {

constexpr int kCompressionLevel = 3;
constexpr std::string_view kAppOwner = "PmAppSegment";

// Static, so the pointer bulk_index_roles returns for owners without roles stays valid after the
// call.
const ProfileValue::array_t kNoRoles;

}  // namespace

Result<Bytes> compress_bulk(ByteView body) {
    // Sized to ZSTD_compressBound so one call has room, then shrunk to the bytes written.
    Bytes frame(ZSTD_compressBound(body.size()));
    const std::size_t written = ZSTD_compress(frame.data(), frame.size(), body.data(), body.size(), kCompressionLevel);
    if (ZSTD_isError(written)) return Error(std::string(ZSTD_getErrorName(written)));
    frame.resize(written);
    return frame;
}

void BulkBodyWriter::append_record(std::uint8_t class_index, ByteView payload) {
    out_.u32(kWrittenTypeIndexFlag | class_index);
    out_.raw(payload);
    // Each record costs its payload plus 9 bytes: the type index, this length and the zero byte.
    out_.u32(static_cast<std::uint32_t>(payload.size()));
    out_.u8(0);  // no trailer properties
}

Result<const ProfileValue::array_t*> bulk_index_roles(const ProfileValue& owner) {
    PW_ASSIGN_OR_RETURN(std::string_view name, profile_text(owner, "name"));
    if (name == kAppOwner) return profile_array(owner, "root_roles");
    const ProfileValue* roles = profile_member(owner, "bulk_index_roles");
    if (roles && roles->is_array()) return &roles->get_ref<const ProfileValue::array_t&>();
    return &kNoRoles;
}

Status BulkBodyWriter::finish(const ProfileRegistry& registry, const ProfileValue& owner) {
    PW_ASSIGN_OR_RETURN(std::string_view name, profile_text(owner, "name"));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* roles, bulk_index_roles(owner));
    StructWriter table;
    table.u32(rse::kBulkTerminalMarker);
    table.u16(static_cast<std::uint16_t>(roles->size()));
    for (const ProfileValue& role : *roles) {
        // A null role keeps its table position with record number 0; any other non-string fails
        // the table.
        if (role.is_null()) {
            table.u32(0);
            continue;
        }
        if (!role.is_string()) return Error(std::string(kInvalidBulkIndexRole));
        PW_ASSIGN_OR_RETURN(const RegistryObject* object,
                            lookup_registry_object(registry, name, role.get_ref<const std::string&>()));
        // Ordinals are 0-based, so ordinal 4 writes record number 5; an unregistered role fails
        // the lookup.
        table.u32(static_cast<std::uint32_t>(object->ordinal + 1));
    }
    table.u32(0);
    out_.raw(ByteView(table.bytes()));
    return Ok{};
}

Result<Bytes> bulk_stream_envelope(ByteView body) {
    PW_ASSIGN_OR_RETURN(Bytes frame, compress_bulk(body));
    StructWriter out;
    out.guid(rse::kBulkEnvelopeGuid).u16(rse::kBulkEnvelopeCodec).raw(ByteView(frame));
    return out.take();
}

}  // namespace plenwick::write
