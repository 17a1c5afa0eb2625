// Immutable shared text and byte slices: many records of one decoded input
// point into a single buffer instead of holding a copy each. Copies are cheap
// and the buffer lives as long as any slice of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/bytes.hpp"

namespace plenwick {

class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
    // For literals (tests, fixed labels). Texts from outside are made into one
    // SharedText once and passed on as such, never re-made per record.
    SharedText(const char* text) : SharedText(std::string(text)) {}

    // Holders of this same buffer (0 for the empty text); lets tests prove
    // that records share one copy instead of holding their own.
    long use_count() const { return text_.use_count(); }
    bool same_buffer(const SharedText& other) const { return text_ == other.text_; }

    std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const { return view().empty(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }

private:
    std::shared_ptr<const std::string> text_;
};

class SharedBytes {
public:
    SharedBytes() = default;
    explicit SharedBytes(Bytes bytes)
        : buffer_(std::make_shared<const Bytes>(std::move(bytes))), size_(buffer_->size()) {}
    // A slice of another shared buffer; the range must lie inside it.
    SharedBytes slice(std::size_t offset, std::size_t size) const;

    ByteView view() const { return buffer_ ? ByteView(buffer_->data() + offset_, size_) : ByteView(); }
    std::size_t size() const { return size_; }
    Bytes to_vector() const { return Bytes(view().begin(), view().end()); }

    friend bool operator==(const SharedBytes& a, const SharedBytes& b);

private:
    std::shared_ptr<const Bytes> buffer_;
    std::size_t offset_ = 0;
    std::size_t size_ = 0;
};

}  // namespace plenwick
