#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qb::core {
class Receipt;
}

namespace qb::ui {

class LibraryModel;

// One verified receipt value from an agent and what puts it on a receipt.
// Made by parsing, applied later within the same command; applying never
// refuses.
struct ReceiptValueChange {
    QString key;
    std::function<void(const std::shared_ptr<core::Receipt>& receipt, LibraryModel& model)> apply;
};

} // namespace qb::ui
