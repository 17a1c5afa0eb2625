/*
 * Slicing and content equality for SharedBytes.
 */
#include "base/shared.hpp"

#include <algorithm>

#include "base/result.hpp"

namespace plenwick {

// The test avoids computing offset + size. For example, with size_ 10, offset 4 and size 7, the
// slice fails because 7 > 6. Offsets add up when a slice is sliced again.
SharedBytes SharedBytes::slice(std::size_t offset, std::size_t size) const {
    if (offset > size_ || size > size_ - offset) internal_fault("SharedBytes: slice outside its buffer");
    SharedBytes s = *this;
    s.offset_ = offset_ + offset;
    s.size_ = size;
    return s;
}

// Compares bytes, not buffers.
bool operator==(const SharedBytes& a, const SharedBytes& b) {
    const ByteView x = a.view();
    const ByteView y = b.view();
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

}  // namespace plenwick
