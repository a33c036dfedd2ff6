#pragma once

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace qb::ui {

// A two-way binding to one property of the receipt being edited: reading
// gives its current value; writing stores the value and asks the model for
// its debounced save. No validation, no undo grouping of its own. GUI thread.
template <typename Value>
struct ReceiptBinding {
    std::function<Value()> read;
    std::function<void(const Value&)> write;
};

template <typename Getter, typename Setter>
auto receiptBinding(LibraryModel& model, std::shared_ptr<core::Receipt> receipt, Getter getter, Setter setter)
{
    using Value = std::decay_t<std::invoke_result_t<Getter, const core::Receipt&>>;
    return ReceiptBinding<Value>{[receipt, getter] { return std::invoke(getter, *receipt); },
                                 [&model, receipt, setter](const Value& value) {
                                     std::invoke(setter, *receipt, value);
                                     model.scheduleSave();
                                 }};
}

// The text binding over an optional text property: reading gives the text or
// the empty text; writing a text that is empty once white space and line
// breaks are trimmed stores nothing, any other text exactly as typed.
struct OptionalTextBinding {
    ReceiptBinding<std::optional<QString>> property;

    QString read() const { return property.read().value_or(QString()); }
    void write(const QString& text) const
    {
        property.write(text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text));
    }
};

template <typename Getter, typename Setter>
OptionalTextBinding optionalText(LibraryModel& model, std::shared_ptr<core::Receipt> receipt, Getter getter,
                                 Setter setter)
{
    return {receiptBinding(model, std::move(receipt), getter, setter)};
}

} // namespace qb::ui
