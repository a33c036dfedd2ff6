#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace qb::core {
class ReceiptCategory;
}

namespace qb::ui {

// The form of one category in the Categories pane: its name, symbol,
// colour, tax form line, deductible share and archived flag. Every control
// writes its field at once and saves the library: the name as typed (not
// trimmed, possibly empty, never merged with another category), a tax line
// without touching the deductible share. The deductible row shows only for
// a Schedule C line. GUI thread only; the category's context must outlive
// the form.
class CategoryForm : public QWidget {
    Q_OBJECT

public:
    // The 25 symbols offered, in their order.
    static const QStringList& categorySymbols();

    CategoryForm(std::shared_ptr<core::ReceiptCategory> category, objectstore::ModelContext& context,
                 QWidget* parent = nullptr);

    const std::shared_ptr<core::ReceiptCategory>& category() const { return category_; }

    QLineEdit* nameField() const { return name_; }
    const QList<QToolButton*>& symbolButtons() const { return symbols_; }
    const QList<QToolButton*>& colorButtons() const { return colors_; }
    // "None", then every tax line in its order.
    QComboBox* taxLinePicker() const { return taxLine_; }
    QLineEdit* deductibleField() const { return deductible_; }
    // Whether the deductible row is part of the form now.
    bool showsDeductible() const;
    QCheckBox* archivedSwitch() const { return archived_; }

    // What the controls do.
    void chooseSymbol(const QString& symbol);
    void chooseColor(const QString& color);
    // -1 for a stored tax line no choice stands for.
    void chooseTaxLine(int index);
    void commitDeductible();

private:
    // The constructor's rows. A button per symbol, nine to a row.
    QWidget* makeSymbolPicker();
    // A swatch per color.
    QWidget* makeColorPicker();
    // The percent deductible, shown for tax lines that take one.
    void makeDeductibleRow();
    void showValues();

    std::shared_ptr<core::ReceiptCategory> category_;
    objectstore::ModelContext& context_;
    QLineEdit* name_;
    QList<QToolButton*> symbols_;
    QList<QToolButton*> colors_;
    QComboBox* taxLine_;
    QWidget* deductibleRow_ = nullptr;
    QLabel* deductibleLabel_ = nullptr;
    QLineEdit* deductible_;
    QCheckBox* archived_;
};

} // namespace qb::ui
