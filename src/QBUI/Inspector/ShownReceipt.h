#pragma once

#include <memory>

namespace qb::core {
class Receipt;
} // namespace qb::core

namespace qb::ui {

// The receipt the rows of one editor form show, shared by every copy: the
// editor points it at another receipt whose form is laid out the same and
// the rows, refreshed, show that one with the widgets they have. Reads as
// the receipt it points at. GUI thread only.
class ShownReceipt {
public:
    ShownReceipt() = default;
    explicit ShownReceipt(std::shared_ptr<core::Receipt> receipt) { set(std::move(receipt)); }

    const std::shared_ptr<core::Receipt>& shared() const { return *current_; }
    core::Receipt* get() const { return current_->get(); }
    core::Receipt& operator*() const { return **current_; }
    core::Receipt* operator->() const { return current_->get(); }
    operator const std::shared_ptr<core::Receipt>&() const { return *current_; }
    explicit operator bool() const { return *current_ != nullptr; }

    // Every copy shows `receipt` from now on.
    void set(std::shared_ptr<core::Receipt> receipt) { *current_ = std::move(receipt); }

private:
    std::shared_ptr<std::shared_ptr<core::Receipt>> current_ =
        std::make_shared<std::shared_ptr<core::Receipt>>();
};

} // namespace qb::ui
