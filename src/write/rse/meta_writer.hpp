// Meta streams as the part writer emits them: the plain header naming the
// segment, then one zstd frame holding the body head, sections 1 to 11 and
// the terminal id. Forward sections carry a span after their elements and
// the backward ones are joined by those spans, so the reader can walk
// sections 11 down to 5 from the terminal id.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/struct_writer.hpp"
#include "write/profile/registry.hpp"

namespace plenwick::write {

inline constexpr std::string_view kUnqualifiedAllocatorOffset = "unqualified allocator offset";
inline constexpr std::string_view kDuplicateClassGuid = "duplicate class GUID";
inline constexpr std::string_view kInvalidDependencyRole = "invalid dependency role";
inline constexpr std::string_view kAbsentDependencyClass = "absent dependency class";
inline constexpr std::string_view kInvalidDependencyClass = "invalid dependency class";
inline constexpr std::string_view kDependencyNotOrdered = "class dependency is not topologically ordered";
inline constexpr std::string_view kDependencyTableTooShort = "class dependency table too short";
inline constexpr std::string_view kUnqualifiedReservedPrefix = "unqualified Meta6 reserved prefix";
inline constexpr std::string_view kTerminalKeyAbsent = "Meta6 terminal key absent";
inline constexpr std::string_view kInvalidObjectOwner = "invalid object owner";
inline constexpr std::string_view kUnknownAppRootTableLength = "unknown App root table length";
inline constexpr std::string_view kMetaTerminalGuid = "9744e6a4-11d1-8dd8-0008-2998bedddc09";

using EndpointList = std::span<const ProfileValue* const>;

// What one owner's Meta stream is built from besides the registry.
struct MetaOwnerInput {
    const ProfileValue& owner;                         // the owner's profile object
    std::span<const std::uint32_t> record_lengths;     // payload lengths in bulk order
    EndpointList endpoints;                            // the profile endpoints whose "owner" is this owner
};

// One section of a Meta body: its head word and its elements.
struct MetaSection {
    std::uint32_t head = 0;
    StructWriter elements;
};
// The Meta6 context table: u16 count, then per entry of `holder`'s
// "contexts" its stored "guid" and its u32 "index".
Status put_meta6_contexts(StructWriter& out, const ProfileValue& holder);
// One class descriptor of a Meta class table: the class "guid", u16
// "word0", u32 dependency count, u16 "word2", u32 "word3". Returns the
// class's "dependencies" list.
Result<const ProfileValue::array_t*> put_class_descriptor(StructWriter& out, const ProfileValue& cls);
// A section whose head is the first four bytes of `content` (at least four bytes).
MetaSection content_section(const StructWriter& content);
// A Meta stream header up to its u16 header words: the version-8 mark and version.
StructWriter begin_meta_header();
// The rest of the header after the words: the counted UTF-16 segment name,
// the segment GUID, the allocator, `flags` between zero words, the tail byte.
void end_meta_header(StructWriter& header, std::string_view name, const GuidBytes& segment_id, std::uint32_t allocator,
                     std::uint32_t flags);
inline constexpr std::uint32_t kMetaOwnerFlags = 0x10;
// Section 11: the reserved block every written Meta body carries.
MetaSection reserved_meta_section();
// The stored Meta stream: `header` followed by one zstd frame of the body
// head (record slots, root table length, bulk index count, header length
// + 10), sections 1 to 11 with the span of each of 1 to 10 after it, and
// the terminal id.
Result<Bytes> assemble_meta_stream(StructWriter header, const std::array<MetaSection, 11>& sections,
                                   std::uint32_t slots, std::uint16_t roots, std::uint32_t index_count);

// Endpoints whose "interface_index" is the non-negative integer `index`.
std::uint32_t count_interface_index(EndpointList endpoints, std::uint64_t index);

// The whole stored Meta stream of one owner; the first failure in build order
// is the one reported.
Result<Bytes> write_meta_stream(const ProfileRegistry& registry, const MetaOwnerInput& input);

}  // namespace plenwick::write
