/*
 * Writes SAB tokens into a ByteBuilder, one call per token: each method appends its tag byte
 * (where it has one) and its payload, then returns the encoder so that calls chain. The signature
 * kind chosen at construction fixes both the signature text and the width of every wide integer: 8
 * bytes for Asm8 and 4 otherwise. header(), asmheader() and end_marker() frame a file, and
 * record() lays out an identifier, an attribute reference and an ID ahead of a record's own
 * fields. No call checks what it writes.
 */
#include "support/sab_encoder.hpp"

#include <cstring>

namespace plenwick::testkit {

namespace {
// Indexed by the SabSignatureKind value, so this order must match the enum's Acis, Asm4, Asm8
// order; each text is 15 bytes and is written with no tag or length.
constexpr std::string_view kSignatures[] = {"ACIS BinaryFile", "ASM BinaryFile4", "ASM BinaryFile8"};
}  // namespace

// width_ is fixed here and read by every wide() call, so one encoder cannot mix integer widths.
SabEncoder::SabEncoder(SabSignatureKind kind) : kind_(kind), width_(kind == SabSignatureKind::Asm8 ? 8 : 4) {}

SabEncoder& SabEncoder::signature() {
    out_.raw(kSignatures[static_cast<int>(kind_)]);
    return *this;
}

// With width 4 the value passes through int32_t first, so only its low 32 bits are kept: -1 is
// written as four 0xFF bytes, and 2^32 + 5 is written as 5.
SabEncoder& SabEncoder::wide(std::int64_t v) {
    if (width_ == 8) out_.u64(static_cast<std::uint64_t>(v));
    else out_.u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
    return *this;
}

SabEncoder& SabEncoder::untagged(std::int64_t v) { return wide(v); }

// Readers expect this order: the signature, the four untagged integers, then three tag-7 strings
// and three tag-6 doubles, which carry tags although the integers do not.
SabEncoder& SabEncoder::header(const SabHeaderFields& s) {
    signature();
    untagged(s.save_version).untagged(s.first_count).untagged(s.second_count).untagged(s.flags);
    str(s.product_id).str(s.kernel_version).str(s.date);
    return real(s.units_scale).real(s.resabs).real(s.resnor);
}

SabEncoder& SabEncoder::tagged(std::uint8_t tag) {
    out_.u8(tag);
    return *this;
}

// int8 and int16 have fixed payload sizes, while integer and integer21 follow width_.
SabEncoder& SabEncoder::int8(std::uint8_t v) { tagged(0x02); out_.u8(v); return *this; }
SabEncoder& SabEncoder::int16(std::int16_t v) { tagged(0x03); out_.u16(static_cast<std::uint16_t>(v)); return *this; }
SabEncoder& SabEncoder::integer(std::int64_t v) { return tagged(0x04).wide(v); }
SabEncoder& SabEncoder::integer21(std::int64_t v) { return tagged(0x15).wide(v); }

// Copies the float's bits into a uint32, so the four stored bytes are its IEEE pattern rather than
// a converted integer.
SabEncoder& SabEncoder::float32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    tagged(0x05);
    out_.u32(bits);
    return *this;
}

SabEncoder& SabEncoder::real(double v) { tagged(0x06); out_.f64(v); return *this; }

// The length is size() cast to one byte here and to two bytes in str16, and the text's bytes
// follow it in full.
SabEncoder& SabEncoder::str(std::string_view s) {
    tagged(0x07);
    out_.u8(static_cast<std::uint8_t>(s.size())).raw(s);
    return *this;
}

SabEncoder& SabEncoder::str16(std::string_view s) {
    tagged(0x08);
    out_.u16(static_cast<std::uint16_t>(s.size())).raw(s);
    return *this;
}

// Calling str_wide_length() alone lets a test write a length that disagrees with the bytes that
// follow.
SabEncoder& SabEncoder::str_wide(std::string_view s, std::uint8_t tag) {
    str_wide_length(static_cast<std::int64_t>(s.size()), tag);
    out_.raw(s);
    return *this;
}

SabEncoder& SabEncoder::str_wide_length(std::int64_t length, std::uint8_t tag) { return tagged(tag).wide(length); }

SabEncoder& SabEncoder::boolean(bool v) { return tagged(v ? 0x0A : 0x0B); }
SabEncoder& SabEncoder::ref(std::int64_t index) { return tagged(0x0C).wide(index); }

// Each part carries a one-byte length; the tag tells the reader whether more parts follow.
SabEncoder& SabEncoder::ident_part(std::string_view part, bool last) {
    tagged(last ? 0x0D : 0x0E);
    out_.u8(static_cast<std::uint8_t>(part.size())).raw(part);
    return *this;
}

// Splits at each dash: "straight-curve" becomes "straight" with tag 14, then "curve" with tag 13.
// A name with no dash is one tag-13 part, and a trailing dash ends with an empty tag-13 part.
SabEncoder& SabEncoder::ident(std::string_view name) {
    for (;;) {
        const std::size_t dash = name.find('-');
        if (dash == std::string_view::npos) return ident_part(name, true);
        ident_part(name.substr(0, dash), false);
        name.remove_prefix(dash + 1);
    }
}

SabEncoder& SabEncoder::open() { return tagged(0x0F); }
SabEncoder& SabEncoder::close() { return tagged(0x10); }
SabEncoder& SabEncoder::end() { return tagged(0x11); }

SabEncoder& SabEncoder::position(double x, double y, double z) {
    tagged(0x13);
    out_.f64(x).f64(y).f64(z);
    return *this;
}

SabEncoder& SabEncoder::vector(double x, double y, double z) {
    tagged(0x14);
    out_.f64(x).f64(y).f64(z);
    return *this;
}

// The payload bytes are fixed: 0 to 15 here, and 0xA0 to 0xA7 in opaque8.
SabEncoder& SabEncoder::opaque16() {
    tagged(0x16);
    for (std::uint8_t i = 0; i < 16; ++i) out_.u8(i);
    return *this;
}

SabEncoder& SabEncoder::opaque8() {
    tagged(0x17);
    for (std::uint8_t i = 0; i < 8; ++i) out_.u8(0xA0 + i);
    return *this;
}

// Each bound is a Boolean token, followed by a tag-6 double when it is present: range(0, 1) writes
// 0x0A, a tag-6 0.0, 0x0A, a tag-6 1.0, and range(nullopt, nullopt) writes 0x0B twice.
SabEncoder& SabEncoder::range(std::optional<double> start, std::optional<double> end) {
    for (const auto& bound : {start, end}) {
        boolean(bound.has_value());
        if (bound) real(*bound);
    }
    return *this;
}

SabEncoder& SabEncoder::raw(ByteView bytes) { out_.raw(bytes); return *this; }
SabEncoder& SabEncoder::byte(std::uint8_t b) { out_.u8(b); return *this; }

// Chooses the token from the variant alternative held. An Integer that does not fit in int64 is
// written as 0, and Bytes go out verbatim, which is how B() and V() values become bare tag tokens.
SabEncoder& SabEncoder::value(const sab::SabFieldValue& v) {
    if (const auto* r = std::get_if<sab::field::Reference>(&v)) return ref(r->index);
    if (const auto* i = std::get_if<sab::field::Integer>(&v)) return integer(i->value.to_i64().value_or(0));
    if (const auto* f = std::get_if<sab::field::Float>(&v)) return real(f->value);
    if (const auto* t = std::get_if<sab::field::Text>(&v)) return str(*t->value);
    if (const auto* c = std::get_if<sab::field::CountedString>(&v)) return str(*c->text);
    return raw(std::get<sab::field::Bytes>(v).view());
}

SabEncoder& SabEncoder::values(std::span<const sab::SabFieldValue> vs) {
    for (const auto& v : vs) value(v);
    return *this;
}

// Every record starts this way; the attribute and the ID both default to -1.
SabEncoder& SabEncoder::record(std::string_view type_name, std::int64_t attribute, std::int64_t id) {
    return ident(type_name).ref(attribute).integer(id);
}

SabEncoder& SabEncoder::asmheader() { return record("asmheader").str("232.6.0.65535").end(); }

SabEncoder& SabEncoder::end_marker(std::string_view name) { return ident(name); }

// Writes the marker identifier, then a history_stream record and two stray bytes.
SabEncoder& SabEncoder::history(std::string_view marker) {
    ident(marker);
    // What follows is never parsed; it need not even be well-formed tokens.
    return record("history_stream").integer(1).ref(-1).end().byte(0xFF).byte(0x00);
}

// Only the save version differs by kind; every other field keeps its SabHeaderFields default.
SabHeaderFields header_fields_for(SabSignatureKind kind) {
    SabHeaderFields header;
    if (kind == SabSignatureKind::Acis) header.save_version = 21800;
    return header;
}

// Returned by value, so a test can keep appending records from index 1 on and then finish with
// end_marker() and take().
SabEncoder started_sab(const SabHeaderFields& header, SabSignatureKind kind) {
    SabEncoder e(kind);
    e.header(header).asmheader();
    return e;
}

Bytes minimal_sab(SabSignatureKind kind) {
    SabEncoder e(kind);
    e.header(header_fields_for(kind)).asmheader().end_marker();
    return e.take();
}

}  // namespace plenwick::testkit
