// Bulk streams as the writers emit them: each record framed as type index,
// payload, trailing length and an empty trailer; the terminal marker; the
// owner's index-role table; and the major-31 envelope around one zstd frame.
// compress_bulk is the one compressor of every written stream body.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/struct_writer.hpp"
#include "write/profile/registry.hpp"

namespace plenwick::write {

inline constexpr std::string_view kInvalidBulkIndexRole = "invalid bulk index role";
// Bit 8 of every written type index; the low byte indexes the Meta type table.
inline constexpr std::uint32_t kWrittenTypeIndexFlag = 0x100;

// One zstd frame of the whole input at level 3, nothing else set, so the same
// body always gives the same frame.
Result<Bytes> compress_bulk(ByteView body);

// The uncompressed bulk body of one owner, built record by record.
class BulkBodyWriter {
public:
    void append_record(std::uint8_t class_index, ByteView payload);
    // The terminal marker and the owner's index-role table; call once, after the last record.
    Status finish(const ProfileRegistry& registry, const ProfileValue& owner);
    const Bytes& body() const { return out_.bytes(); }
    Bytes take() { return out_.take(); }

private:
    StructWriter out_;
};

// The index roles of an owner: "root_roles" for the application segment
// (required), else "bulk_index_roles" when it is an array, else none.
Result<const ProfileValue::array_t*> bulk_index_roles(const ProfileValue& owner);

// The stored stream: the major-31 envelope of storage/rse/bulk_stream.hpp
// (GUID and form word), then compress_bulk(body).
Result<Bytes> bulk_stream_envelope(ByteView body);

}  // namespace plenwick::write
