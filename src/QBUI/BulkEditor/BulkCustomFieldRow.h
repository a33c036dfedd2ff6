#pragma once

#include "QBCore/Vocabulary/CustomValueChange.h"

#include "Platform/Foundation/Locale.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace qb::core {
class CustomField;
} // namespace qb::core

namespace qb::ui {

class DayField;

// The Keep control of one custom field in the bulk editor: the field's name
// and, by its kind, a text field, a number field, a date with its Keep
// button, or a picker. It reads and writes the field's entry of the pending
// change through `change` and `setChange` (none: Keep). Numbers are read by
// the custom field's rule (FieldRule). GUI thread only.
class BulkCustomFieldRow : public QWidget {
    Q_OBJECT

public:
    using Change = std::optional<core::CustomValueChange>;

    BulkCustomFieldRow(std::shared_ptr<core::CustomField> field, std::function<Change()> change,
                       std::function<void(const Change&)> setChange, const foundation::Locale& locale,
                       QWidget* parent = nullptr);

    const std::shared_ptr<core::CustomField>& field() const { return field_; }
    // Shows the pending entry again.
    void refresh();

private:
    // The constructor's control for the field's kind: a text, number or
    // money field; Set Date and a day; or a picker of the choices.
    void addTextField(QHBoxLayout& row);
    void addDateControls(QHBoxLayout& row);
    void addPicker(QHBoxLayout& row);
    // A number or money text as the field's rule reads it; none when empty
    // or unreadable.
    std::optional<foundation::Decimal> readNumber(const QString& text) const;

    std::shared_ptr<core::CustomField> field_;
    std::function<Change()> change_;
    std::function<void(const Change&)> setChange_;
    foundation::Locale locale_;
    bool refreshing_ = false;
    QLineEdit* text_ = nullptr;
    QComboBox* picker_ = nullptr;
    QPushButton* setDate_ = nullptr;
    QWidget* dateGroup_ = nullptr;
    DayField* datePicker_ = nullptr;
};

} // namespace qb::ui
