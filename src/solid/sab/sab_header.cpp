/*
 * Reads and checks the header in stored order. The first 15 bytes must equal a known signature,
 * which fixes the family and the integer width. Four untagged integers of that width follow, then
 * three string tokens and three double tokens, each charged to the token budget. Each failure
 * carries the offset where it was found, and on success header_end marks where the records begin.
 */
#include "solid/sab/sab_header.hpp"

#include <array>
#include <cmath>
#include <fmt/format.h>

namespace plenwick::sab {

namespace {

constexpr const char* kBadSignature = "unrecognized binary signature";
constexpr const char* kTruncated = "truncated payload";
constexpr const char* kBadVersion = "unsupported SAB save version {}";
constexpr const char* kBadCounts = "invalid header counts/flags";
constexpr const char* kExpectedString = "expected header string tag 7";
constexpr const char* kExpectedDouble = "expected finite header double";

// The header integers are checked at the offset of the first of them.
constexpr std::uint64_t kHeaderIntegersOffset = kSignatureBytes;
constexpr std::int64_t kFlagsLimit = 256;

// Points into the static signature table, or is null when the input is too short or matches no
// signature.
const SabSignature* match_signature(ByteView data) {
    if (data.size() < kSignatureBytes) return nullptr;
    const std::string_view head = as_chars(data.first(kSignatureBytes));
    for (const SabSignature& s : kSignatures) {
        if (s.text == head) return &s;
    }
    return nullptr;
}

}  // namespace

SabResult<SabHeader> read_sab_header(ByteView data, std::uint64_t max_string_bytes, TokenBudget& tokens) {
    const SabSignature* signature = match_signature(data);
    if (!signature) return sab_error(kBadSignature, 0);
    SabHeader h;
    h.family = signature->family;
    h.integer_width = signature->integer_width;
    std::array<std::int64_t, 4> ints{};
    std::uint64_t p = kHeaderIntegersOffset;
    for (std::int64_t& v : ints) {
        // Written as width > size - p so that it never underflows: p starts at 15, which the
        // signature match keeps within the data, and grows only past this check.
        if (h.integer_width > data.size() - p) return sab_error(kTruncated, p);
        // Four-byte values are sign-extended, so the bytes FF FF FF FF read as -1 and fail the
        // count check.
        v = h.integer_width == 8 ? static_cast<std::int64_t>(load_u64le(data.data() + p))
                                 : static_cast<std::int32_t>(load_u32le(data.data() + p));
        p += h.integer_width;
    }
    if (!is_accepted_save_version(h.family, ints[0]))
        return sab_error(fmt::format(kBadVersion, ints[0]), kHeaderIntegersOffset);
    if (ints[1] < 0 || ints[2] < 0 || ints[3] < 0 || ints[3] >= kFlagsLimit)
        return sab_error(kBadCounts, kHeaderIntegersOffset);
    h.save_version = static_cast<std::uint32_t>(ints[0]);
    h.first_count = ints[1];
    h.second_count = ints[2];
    h.flags = ints[3];
    for (std::string* text : {&h.product_id, &h.kernel_version, &h.date}) {
        PW_ASSIGN_OR_RETURN(SabToken t, tokens.read(data, p, h.integer_width, max_string_bytes));
        // Only the kString8 tag is accepted; any other tag, including the other string tags, is
        // refused at the token's start.
        if (t.tag != tag::kString8) return sab_error(kExpectedString, t.start);
        *text = std::string(t.text);
        p = t.end;
    }
    for (double* number : {&h.units_scale, &h.resabs, &h.resnor}) {
        PW_ASSIGN_OR_RETURN(SabToken t, tokens.read(data, p, h.integer_width, max_string_bytes));
        if (t.tag != tag::kFloat64 || !std::isfinite(t.numbers[0])) return sab_error(kExpectedDouble, t.start);
        *number = t.numbers[0];
        p = t.end;
    }
    h.header_end = p;
    return h;
}

}  // namespace plenwick::sab
