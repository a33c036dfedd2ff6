#pragma once

#include "QBCore/Model/TargetRule.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qb::core {
class Book;
} // namespace qb::core

namespace qb::ui {

class AmountField;
class LibraryModel;

// The sheet that creates a book or edits one: name, owner, tax year, the
// target and what counts towards it (while "showsBookTargets" is on), the
// default category, the document type tied to the book, a keep-until
// reminder and, for an existing book, the archived switch. Every edit stays
// in the sheet until "Create"/"Save", which is disabled while the trimmed
// name is empty; confirming writes the book and saves at once, and a new
// book that is not archived becomes the window's scope. "Cancel" changes
// nothing. Window-modal; open it with open(). The caller owns the dialog.
// GUI thread only.
class BookEditor : public QDialog {
    Q_OBJECT

public:
    // What the form holds: a plain value, copyable on purpose.
    struct Values {
        QString name;
        QString owner;
        std::optional<qint64> year;
        std::optional<foundation::Decimal> target;
        core::TargetRule rule = core::TargetRule::all;
        std::optional<QUuid> defaultCategoryID;
        std::optional<QUuid> typeID;
        std::optional<foundation::Date> keepUntil;
        bool archived = false;
    };

    // `bookID` none (or a book that is gone) makes a new book.
    BookEditor(LibraryModel& model, std::optional<QUuid> bookID, QWidget* parent = nullptr);

    bool isNewBook() const { return !book_; }
    // The form as the person left it.
    Values values() const;
    void setValues(const Values& values);

    // The values the form starts with: the book's, or for a new book the
    // current Gregorian year and nothing else.
    static Values load(const std::shared_ptr<core::Book>& book);
    // Writes `values` to `book`, or to a new book inserted into the model's
    // main context when it is null, saves at once and, for a new book that
    // is not archived, shows it in the window. Answers the book written.
    static std::shared_ptr<core::Book> save(LibraryModel& model, std::shared_ptr<core::Book> book,
                                            const Values& values);
    // A new book named `name` (as typed), after every other book, inserted.
    static std::shared_ptr<core::Book> insertBook(objectstore::ModelContext& context, const QString& name);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* ownerField() const { return owner_; }
    QLineEdit* yearField() const { return year_; }
    AmountField* targetField() const { return target_; }
    QComboBox* rulePicker() const { return rule_; }
    QComboBox* categoryPicker() const { return category_; }
    QComboBox* typePicker() const { return type_; }
    QCheckBox* keepSwitch() const { return keep_; }
    QDateEdit* keepUntilPicker() const { return keepUntil_; }
    QCheckBox* archivedSwitch() const { return archived_; }
    QPushButton* confirmButton() const { return confirm_; }

    // The confirm button.
    void confirm();

private:
    // The constructor's rows into `group`. The target and what counts
    // toward it, while targets show.
    void addTargetRows(QWidget& group);
    // The default category and, when the library has types, the type for
    // new receipts.
    void addFilingRows(QWidget& group);
    void update();

    QPointer<LibraryModel> model_;
    std::shared_ptr<core::Book> book_;
    bool showsTargets_ = false;
    QFormLayout* form_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* owner_ = nullptr;
    QLineEdit* year_ = nullptr;
    AmountField* target_ = nullptr;
    QComboBox* rule_ = nullptr;
    QComboBox* category_ = nullptr;
    QComboBox* type_ = nullptr;
    QCheckBox* keep_ = nullptr;
    QDateEdit* keepUntil_ = nullptr;
    QCheckBox* archived_ = nullptr;
    QPushButton* confirm_ = nullptr;
    std::optional<foundation::Decimal> hiddenTarget_;
    core::TargetRule hiddenRule_ = core::TargetRule::all;
};

} // namespace qb::ui
