#pragma once

#include "ReceiptFieldWidget.h"

class QCheckBox;

namespace qb::ui {

// Whether the receipt is a business expense.
class BusinessField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    BusinessField(LibraryModel& model, QWidget* parent = nullptr);

    // The person's name for the field, on its switch.
    void setFieldLabel(const QString& label);
    QCheckBox* businessSwitch() const { return switch_; }
    void setBusiness(bool business);

protected:
    void show(const core::Receipt& receipt) override;

private:
    QCheckBox* switch_;
};

} // namespace qb::ui
