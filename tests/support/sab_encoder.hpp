// SabEncoder: lays out SAB bytes token by token, straight from the token
// table, so that every reader rule can be met (or broken) by a small input.
// It checks nothing: hostile layouts are as easy to write as valid ones.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "solid/sab/sab_entity.hpp"
#include "support/testkit.hpp"

namespace plenwick::testkit {

enum class SabSignatureKind { Acis, Asm4, Asm8 };

struct SabHeaderFields {
    std::int64_t save_version = 23200;
    std::int64_t first_count = 0;
    std::int64_t second_count = 2;
    std::int64_t flags = 2;
    std::string product_id = "tarn-well";
    std::string kernel_version = "ASM 232.6.0.65535 NT";
    std::string date;
    double units_scale = 10.0;
    double resabs = 1e-6;
    double resnor = 1e-10;
};

class SabEncoder {
public:
    explicit SabEncoder(SabSignatureKind kind = SabSignatureKind::Asm4);

    std::uint8_t width() const { return width_; }
    std::size_t size() const { return out_.size(); }
    const Bytes& bytes() const { return out_.bytes(); }
    Bytes take() { return out_.take(); }

    // The 15 signature bytes, four untagged header integers, three tag-7
    // strings and three tag-6 doubles.
    SabEncoder& header(const SabHeaderFields& header = {});
    SabEncoder& signature();
    SabEncoder& untagged(std::int64_t v);  // width bytes, little-endian

    // One token per call, tag byte first.
    SabEncoder& int8(std::uint8_t v);        // tag 2
    SabEncoder& int16(std::int16_t v);       // tag 3
    SabEncoder& integer(std::int64_t v);     // tag 4
    SabEncoder& integer21(std::int64_t v);   // tag 21
    SabEncoder& float32(float v);            // tag 5
    SabEncoder& real(double v);              // tag 6
    SabEncoder& str(std::string_view s);     // tag 7
    SabEncoder& str16(std::string_view s);   // tag 8
    SabEncoder& str_wide(std::string_view s, std::uint8_t tag = 0x09);  // tag 9 or 18
    SabEncoder& str_wide_length(std::int64_t length, std::uint8_t tag = 0x09);  // the length alone
    SabEncoder& boolean(bool v);             // tag 10 or 11
    SabEncoder& ref(std::int64_t index);     // tag 12
    SabEncoder& ident_part(std::string_view part, bool last);  // tag 13 (last) or 14
    SabEncoder& ident(std::string_view name);  // split at every "-"
    SabEncoder& open();                      // tag 15
    SabEncoder& close();                     // tag 16
    SabEncoder& end();                       // tag 17
    SabEncoder& position(double x, double y, double z);  // tag 19
    SabEncoder& vector(double x, double y, double z);    // tag 20
    SabEncoder& opaque16();                  // tag 22
    SabEncoder& opaque8();                   // tag 23
    SabEncoder& range(std::optional<double> start, std::optional<double> end);
    SabEncoder& raw(ByteView bytes);
    SabEncoder& byte(std::uint8_t b);

    // A kept value in its usual token: Reference 12, Integer 4, Float 6, Text 7, Bytes as stored.
    SabEncoder& value(const sab::SabFieldValue& v);
    SabEncoder& values(std::span<const sab::SabFieldValue> vs);

    // A record's identifier, attribute reference and semantic ID.
    SabEncoder& record(std::string_view type_name, std::int64_t attribute = -1, std::int64_t id = -1);
    // Record zero: "asmheader" with its one version text.
    SabEncoder& asmheader();
    SabEncoder& end_marker(std::string_view name = "End-of-ASM-data");
    // A history section: its opening identifier and some opaque record bytes after it.
    SabEncoder& history(std::string_view marker = "Begin-of-ASM-History-Data");

private:
    SabEncoder& tagged(std::uint8_t tag);
    SabEncoder& wide(std::int64_t v);

    ByteBuilder out_;
    SabSignatureKind kind_;
    std::uint8_t width_;
};

// A valid header for the signature: save version 21800 for the ACIS family, 23200 otherwise.
SabHeaderFields header_fields_for(SabSignatureKind kind);
// An encoder holding the header and record zero, ready for more records.
SabEncoder started_sab(const SabHeaderFields& header = {}, SabSignatureKind kind = SabSignatureKind::Asm4);
// Signature, header, "asmheader", end marker: the smallest valid data.
Bytes minimal_sab(SabSignatureKind kind = SabSignatureKind::Asm4);

}  // namespace plenwick::testkit
