#pragma once

#include "QBCore/Vocabulary/CustomValueChange.h"

#include "Platform/Foundation/Locale.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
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
// change through `change` and `setChange` (none: Keep). GUI thread only.
class BulkCustomFieldRow : public QWidget {
    Q_OBJECT

public:
    using Change = std::optional<core::CustomValueChange>;

    BulkCustomFieldRow(std::shared_ptr<core::CustomField> field, std::function<Change()> change,
                       std::function<void(const Change&)> setChange, const foundation::Locale& locale,
                       QWidget* parent = nullptr);

    const std::shared_ptr<core::CustomField>& field() const { return m_field; }
    // Shows the pending entry again.
    void refresh();

private:
    std::shared_ptr<core::CustomField> m_field;
    std::function<Change()> m_change;
    std::function<void(const Change&)> m_setChange;
    foundation::Locale m_locale;
    bool m_refreshing = false;
    QLineEdit* m_text = nullptr;
    QComboBox* m_picker = nullptr;
    QPushButton* m_setDate = nullptr;
    QWidget* m_dateGroup = nullptr;
    DayField* m_datePicker = nullptr;
};

} // namespace qb::ui
