#pragma once

#include "QBCore/Vocabulary/CustomFields.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace qb::core {
class CustomField;
} // namespace qb::core

namespace qb::objectstore {
class ModelContext;
} // namespace qb::objectstore

namespace qb::ui {

class ChoiceRow;
class GroupedForm;

// The sheet that edits one custom field in place: name, kind, "Hide on
// Receipts" and, for a choice list, its choices; copying its values into the
// merchant of their receipts, and deleting it with its values. Every change
// is written to the field and saved at once; "Done" only closes. GUI thread
// only; the context must outlive the sheet.
class CustomFieldEditor : public QDialog {
    Q_OBJECT

public:
    CustomFieldEditor(std::shared_ptr<core::CustomField> field, objectstore::ModelContext& context,
                      QWidget* parent = nullptr);

    const std::shared_ptr<core::CustomField>& field() const { return field_; }

    QLineEdit* nameField() const { return name_; }
    QComboBox* kindPicker() const { return kind_; }
    QCheckBox* hideSwitch() const { return hide_; }
    QWidget* choicesSection() const { return choices_; }
    QList<ChoiceRow*> choiceRows() const { return choiceRows_; }
    QLineEdit* newChoiceField() const { return newChoice_; }
    QPushButton* addChoiceButton() const { return addChoice_; }
    QWidget* copySection() const { return copy_; }
    QPushButton* copyButton() const { return copyButton_; }
    QLabel* countLabel() const { return count_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* doneButton() const { return done_; }
    // The question open now, if any.
    QMessageBox* question() const { return question_; }

    void setKind(core::CustomFieldKind kind);
    void addChoice();
    // Asks whether to copy the values into the merchant.
    void askToCopy();
    void performCopy(bool onlyWhereEmpty);
    // Deletes at once when the field has no values, else asks first.
    void deleteOrAsk();
    void deleteField();

    // The buttons of the copy question for these counts, in order, with
    // whether each restricts the copy to empty merchants; "Cancel" is last
    // and is not listed.
    struct CopyChoice {
        QString title;
        bool onlyWhereEmpty;
        friend bool operator==(const CopyChoice&, const CopyChoice&) = default;
    };
    static QList<CopyChoice> copyChoices(const core::CustomFields::MerchantCopy& counts);
    static QString copyMessage(const QString& fieldName, const core::CustomFields::MerchantCopy& counts);

    // Gives the focus to `field` and selects its text, a moment after it is
    // shown (a field or type still named as it was made).
    static void focusAndSelectAll(QLineEdit* field);

private:
    // The constructor's parts, top to bottom. Name, kind and whether it
    // hides.
    void addFieldRows();
    // The choices, shown only for a choice list.
    void addChoicesPanel();
    // Copying into the merchant, for text and choice fields that have values.
    void addCopyPanel();
    // Delete Field and Done.
    QHBoxLayout* makeButtons();

    // A window-modal question of the sheet, kept as the one open.
    QMessageBox* openQuestion(const QString& title, const QString& message);
    // "Delete Field and Values", which deletes the field.
    QPushButton* addDeleteButton(QMessageBox& box);
    void refresh();
    void showChoices();
    void askFollowUp(int changed);
    qsizetype valueCount() const;
    void save();

    std::shared_ptr<core::CustomField> field_;
    objectstore::ModelContext& context_;
    GroupedForm* form_;
    QLineEdit* name_;
    QComboBox* kind_;
    QCheckBox* hide_;
    QWidget* choices_;
    QVBoxLayout* choiceList_;
    QList<ChoiceRow*> choiceRows_;
    QLineEdit* newChoice_;
    QPushButton* addChoice_;
    QWidget* copy_;
    QPushButton* copyButton_;
    QLabel* count_;
    QPushButton* delete_;
    QPushButton* done_;
    QPointer<QMessageBox> question_;
};

} // namespace qb::ui
