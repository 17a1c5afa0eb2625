/*
 * Every read goes through advance, which calls check before moving the cursor. A failed read
 * therefore returns an Error and leaves pos_ unchanged. Strings are a u32 count, bounded by
 * read_count, followed by a body that is then checked as UTF-8 or UTF-16. Because of that order, a
 * string whose text is invalid still consumes its count and body.
 */
#include "base/struct_reader.hpp"

#include <cstring>
#include <fmt/format.h>

#include "base/text.hpp"

namespace plenwick {

// The first test stops pos_ + n from wrapping. Without it, a huge n could wrap to a small sum and
// pass the size test.
Status StructReader::check(std::uint64_t n) const {
    if (n > UINT64_MAX - pos_) return Error("length overflow");
    if (pos_ + n > data_.size()) return Error(fmt::format("truncated structure at byte {}", pos_));
    return Ok{};
}

Result<const std::uint8_t*> StructReader::advance(std::uint64_t n) {
    PW_TRY(check(n));
    const std::uint8_t* p = data_.data() + pos_;
    pos_ += n;
    return p;
}

Result<std::uint8_t> StructReader::read_u8() {
    PW_ASSIGN_OR_RETURN(const std::uint8_t* p, advance(1));
    return *p;
}

Result<std::uint16_t> StructReader::read_u16() {
    PW_ASSIGN_OR_RETURN(const std::uint8_t* p, advance(2));
    return load_u16le(p);
}

Result<std::uint32_t> StructReader::read_u32() {
    PW_ASSIGN_OR_RETURN(const std::uint8_t* p, advance(4));
    return load_u32le(p);
}

Result<std::uint64_t> StructReader::read_u64() {
    PW_ASSIGN_OR_RETURN(const std::uint8_t* p, advance(8));
    return load_u64le(p);
}

Result<std::int32_t> StructReader::read_i32() {
    PW_ASSIGN_OR_RETURN(std::uint32_t v, read_u32());
    return static_cast<std::int32_t>(v);
}

// The eight little-endian bytes are copied bit for bit into the double; memcpy avoids type-punning
// through pointers.
Result<double> StructReader::read_f64() {
    PW_ASSIGN_OR_RETURN(std::uint64_t bits, read_u64());
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

Result<GuidBytes> StructReader::read_guid_bytes() {
    PW_ASSIGN_OR_RETURN(const std::uint8_t* p, advance(16));
    GuidBytes g;
    std::memcpy(g.data(), p, 16);
    return g;
}

Result<std::uint32_t> StructReader::peek_u32() const {
    PW_TRY(check(4));
    return load_u32le(data_.data() + pos_);
}

Status StructReader::skip_bytes(std::uint64_t n) {
    PW_TRY(advance(n));
    return Ok{};
}

Result<ByteView> StructReader::take_bytes(std::uint64_t n) {
    PW_ASSIGN_OR_RETURN(const std::uint8_t* p, advance(n));
    return ByteView(p, static_cast<std::size_t>(n));
}

// The count has already been consumed, so the error reports the offset where it began (pos_ - 4).
// On failure the cursor stays past the count.
Result<std::uint32_t> StructReader::read_count(std::uint64_t maximum) {
    PW_ASSIGN_OR_RETURN(std::uint32_t value, read_u32());
    if (value > maximum) {
        return Error(fmt::format("count {} exceeds {} at {}", value, maximum, pos_ - 4));
    }
    return value;
}

Result<std::string> StructReader::read_str8() {
    PW_ASSIGN_OR_RETURN(std::uint32_t count, read_count(kMaxStr8Bytes));
    PW_ASSIGN_OR_RETURN(ByteView body, take_bytes(count));
    std::string_view text = as_chars(body);
    if (!is_valid_utf8(text)) return Error("invalid UTF-8");
    return std::string(text);
}

Result<std::string> StructReader::read_str16() {
    PW_ASSIGN_OR_RETURN(std::uint32_t count, read_count(kMaxStr16Units));
    // The count is in UTF-16 units, and doubling it in 64 bits cannot overflow; at most 4096 units
    // gives 8192 bytes.
    PW_ASSIGN_OR_RETURN(ByteView body, take_bytes(std::uint64_t{count} * 2));
    auto text = utf16le_bytes_to_utf8(body.data(), count);
    if (!text) return Error("invalid UTF-16");
    return std::move(*text);
}

// A structure must use its whole slice. For example, stopping at byte 10 of 12 gives "unconsumed
// structure suffix at 10 of 12".
Status StructReader::finish_structure() const {
    if (pos_ == data_.size()) return Ok{};
    return Error(fmt::format("unconsumed structure suffix at {} of {}", pos_, data_.size()));
}

}  // namespace plenwick
