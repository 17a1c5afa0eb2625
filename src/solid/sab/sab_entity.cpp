/*
 * Out-of-line helpers of the entity model: the bounded store of a stored-bytes token, the
 * container's short name, and equality of field lists.
 */
#include "solid/sab/sab_entity.hpp"

#include <algorithm>
#include <cstring>

#include "base/result.hpp"

namespace plenwick::sab {

field::Bytes field::Bytes::of(ByteView bytes) {
    Bytes b;
    b.assign(bytes);
    return b;
}

void field::Bytes::assign(ByteView bytes) {
    // Longer input is a fault, not a truncation, and the size fits in a byte since the capacity is
    // 25; the empty check keeps memcpy from being given an empty view's pointer.
    if (bytes.size() > kCapacity) internal_fault("sab::Bytes: token longer than a triple");
    if (!bytes.empty()) std::memcpy(data.data(), bytes.data(), bytes.size());
    size = static_cast<std::uint8_t>(bytes.size());
}

bool field::Bytes::operator==(const Bytes& o) const {
    // Only the first size bytes are compared, so bytes left over from an earlier, longer assign do
    // not matter.
    return std::ranges::equal(view(), o.view());
}

std::string_view container_name(SabContainer container) {
    switch (container) {
        case SabContainer::Sat: return "sat";
        case SabContainer::Sab: return "sab";
        case SabContainer::AsmSab: return "asm_sab";
    }
    // Reached only for a value outside the enumerators, such as one cast from a byte.
    return "sab";
}

bool field_values_equal(std::span<const SabFieldValue> a, std::span<const SabFieldValue> b) {
    // Each alternative's equality is the content rule: Float compares as IEEE doubles.
    return std::ranges::equal(a, b);
}

}  // namespace plenwick::sab
