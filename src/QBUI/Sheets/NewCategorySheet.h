#pragma once

#include "QBCore/Model/TaxLine.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qb::core {
class ReceiptCategory;
}

namespace qb::ui {

class LibraryModel;

// The sheet that makes a category where one is being chosen: a name and a
// tax form line, nothing more (the rest is edited with the categories). A
// name that a category already has, ignoring case and diacritics, gives that
// category, taken out of the archive and otherwise unchanged. "Create" saves
// the library, hands the category to `onCreate` and closes the sheet; it is
// disabled while the trimmed name is empty. When the categories cannot be
// read the sheet stays open and silent. "Cancel" (and Escape) writes nothing.
//
// Window-modal; open it with open(). Each sheet starts with an empty name
// and no tax line. `model` should outlive it (a model that is gone makes
// "Create" only close the sheet). GUI thread only.
class NewCategorySheet : public QDialog {
    Q_OBJECT

public:
    using OnCreate = std::function<void(const std::shared_ptr<core::ReceiptCategory>&)>;

    NewCategorySheet(LibraryModel& model, OnCreate onCreate, QWidget* parent = nullptr);

    // Opens a sheet over `parent` that deletes itself when it closes;
    // `onClosed` runs then, created or cancelled. The sheet is `parent`'s, so
    // it goes with it.
    static NewCategorySheet* openOver(QWidget* parent, LibraryModel& model, OnCreate onCreate,
                                      std::function<void()> onClosed);

    QLineEdit* nameField() const { return name_; }
    // "None" first, then every tax line in its order.
    QComboBox* taxLinePicker() const { return taxLine_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* cancelButton() const { return cancel_; }

    std::optional<core::TaxLine> taxLine() const;
    void setTaxLine(std::optional<core::TaxLine> line);

    void create();

private:
    QPointer<LibraryModel> model_;
    OnCreate onCreate_;
    QLineEdit* name_;
    QComboBox* taxLine_;
    QPushButton* cancel_ = nullptr;
    QPushButton* create_ = nullptr;
};

} // namespace qb::ui
