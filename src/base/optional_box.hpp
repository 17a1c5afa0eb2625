// OptionalBox<T>: an optional value kept on the heap, with value semantics
// (copies are deep, equality compares contents). For members that are
// almost always absent, so that the record holding them stays small.
#pragma once

#include <memory>
#include <utility>

namespace plenwick {

template <class T>
class OptionalBox {
public:
    OptionalBox() = default;
    OptionalBox(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT
    OptionalBox(const OptionalBox& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    OptionalBox(OptionalBox&&) noexcept = default;
    OptionalBox& operator=(const OptionalBox& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    OptionalBox& operator=(OptionalBox&&) noexcept = default;

    bool has_value() const { return p_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    void reset() { p_.reset(); }

    friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
        if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
        return *a.p_ == *b.p_;
    }

private:
    std::unique_ptr<T> p_;
};

}  // namespace plenwick
