/*
 * Implements the RecordWalk reads. Each one records the reader position, reads through the
 * StructReader, then pushes a named observation spanning the consumed bytes. Payload-relative
 * offsets become stream spans through base_.at, so base_ must outlive the walk because it is held
 * by reference. A failed read returns before push, so it adds no observation. Reference reads also
 * append a PartRecordReference that keeps only name, raw value, high bit and span;
 * observe_part_records fills in its resolution afterwards.
 */
#include "part/record_walk.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/hex.hpp"
#include "storage/rse/bulk_stream.hpp"

namespace plenwick::part::detail {

// Ends the span at the current position, so it must be called after the read. Example: a word read
// from 26 gives [26, 30) within the payload.
void RecordWalk::push(std::string name, ObservedValue value, std::uint64_t start) {
    push_observation_at(fields_, std::move(name), std::move(value), base_, start, r_.pos());
}

Result<std::uint32_t> RecordWalk::word(std::string name) {
    const std::uint64_t start = r_.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t v, r_.read_u32());
    push(std::move(name), ObservedValue::uint32(v), start);
    return v;
}

Result<std::uint16_t> RecordWalk::small(std::string name) {
    const std::uint64_t start = r_.pos();
    PW_ASSIGN_OR_RETURN(std::uint16_t v, r_.read_u16());
    push(std::move(name), ObservedValue::uint16(v), start);
    return v;
}

Result<std::uint8_t> RecordWalk::byte(std::string name) {
    const std::uint64_t start = r_.pos();
    PW_ASSIGN_OR_RETURN(std::uint8_t v, r_.read_u8());
    push(std::move(name), ObservedValue::uint8(v), start);
    return v;
}

Status RecordWalk::number(std::string name) {
    const std::uint64_t start = r_.pos();
    PW_ASSIGN_OR_RETURN(double v, r_.read_f64());
    // A NaN or infinite value fails the read before anything is pushed.
    if (!std::isfinite(v)) return Error(std::string(kNonfiniteNumber));
    push(std::move(name), ObservedValue::float64(v), start);
    return Ok{};
}

Status RecordWalk::guid(std::string name) {
    const std::uint64_t start = r_.pos();
    PW_ASSIGN_OR_RETURN(GuidBytes g, r_.read_guid_bytes());
    // Stores the GUID as formatted text, not as its 16 raw bytes.
    push(std::move(name), ObservedValue::guid(format_guid(g)), start);
    return Ok{};
}

Status RecordWalk::text(std::string name) {
    const std::uint64_t start = r_.pos();
    PW_ASSIGN_OR_RETURN(std::string t, r_.read_str16());
    push(std::move(name), ObservedValue::utf16_text(std::move(t)), start);
    return Ok{};
}

Result<std::uint32_t> RecordWalk::reference(std::string name) {
    const std::uint64_t start = r_.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t v, r_.read_u32());
    PartRecordReference ref;
    // Copied, not moved, because the same name is moved into the field observation below.
    ref.name = name;
    ref.value = v;
    ref.high_bit = (v & 0x80000000u) != 0;
    ref.source = base_.at(start, r_.pos());
    references_.push_back(std::move(ref));
    push(std::move(name), ObservedValue::uint32(v), start);
    return v;
}

// Layout: a marker word, a count word, then, only for a nonzero count, two words and count
// references. Example: for count 2 it reads 8 + 8 + 8 = 24 bytes, with fields named name_marker,
// name_count, name_word_0, name_word_1, name_0 and name_1.
Status RecordWalk::reference_list(std::string_view name) {
    const std::uint64_t start = r_.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t marker, r_.read_u32());
    if (marker != rse::kCountedListMarker) return Error(std::string(kListMarker));
    push(fmt::format("{}_marker", name), ObservedValue::uint32(marker), start);
    const std::uint64_t count_start = r_.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t count, r_.read_u32());
    // The limit is checked before any reference is read; a count above 4096 fails at once.
    if (count > kMaxListReferences) return Error(std::string(kListLimit));
    push(fmt::format("{}_count", name), ObservedValue::uint32(count), count_start);
    // An empty list is just its 8 bytes of marker and count, with no extra words.
    if (count == 0) return Ok{};
    PW_TRY(word(fmt::format("{}_word_0", name)));
    PW_TRY(word(fmt::format("{}_word_1", name)));
    for (std::uint32_t i = 0; i < count; ++i) PW_TRY(reference(fmt::format("{}_{}", name, i)));
    return Ok{};
}

void RecordWalk::rest(std::string name) {
    const std::uint64_t start = r_.pos();
    // The tail runs from the current position to the payload end, so skipping its size consumes
    // exactly the rest and cannot overrun.
    const ByteView tail = r_.data().subspan(start);
    (void)r_.skip_bytes(tail.size());
    push(std::move(name), ObservedValue::bytes(tail), start);
}

}  // namespace plenwick::part::detail
