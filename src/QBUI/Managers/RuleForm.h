#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class QPushButton;

namespace qb::core {
class Book;
class ReadingRule;
class Receipt;
class ReceiptCategory;
} // namespace qb::core

namespace qb::ui {

// The form of one reading rule: where it looks, the words it looks for, the
// merchant, category and book it sets, and whether it is on. Every control
// writes at once and saves the library. "Apply to Existing Receipts…"
// counts the live receipts the rule matches and would change
// (ReadingRules::matchingReceipts, the rule's switch playing no part), asks
// once with that number, and gives exactly those receipts the rule's
// merchant, category and book, as one save and one undo step. GUI thread
// only; the context must outlive the form.
class RuleForm : public QWidget {
    Q_OBJECT

public:
    RuleForm(std::shared_ptr<core::ReadingRule> rule, objectstore::ModelContext& context,
             QWidget* parent = nullptr);
    ~RuleForm() override;

    const std::shared_ptr<core::ReadingRule>& rule() const { return rule_; }

    QComboBox* targetPicker() const { return target_; }
    QLabel* textLabel() const { return textLabel_; }
    QLineEdit* textField() const { return text_; }
    QLineEdit* merchantField() const { return merchant_; }
    // "Don’t change", then the categories offered.
    QComboBox* categoryPicker() const { return category_; }
    QComboBox* bookPicker() const { return book_; }
    QCheckBox* enabledSwitch() const { return enabled_; }
    QPushButton* applyButton() const { return apply_; }
    QMessageBox* applyConfirmation() const { return confirmation_; }
    const QList<std::shared_ptr<core::Receipt>>& matches() const { return matches_; }

    void chooseTarget(int index);
    void editText(const QString& text);
    void editMerchant(const QString& text);
    void chooseCategory(int index);
    void chooseBook(int index);
    // "Apply to Existing Receipts…": the search, then the confirmation.
    void findMatches();
    // The confirmation's "Update".
    void updateMatches();

private:
    void showValues();

    std::shared_ptr<core::ReadingRule> rule_;
    objectstore::ModelContext& context_;
    QList<std::shared_ptr<core::ReceiptCategory>> categories_;
    QList<std::shared_ptr<core::Book>> books_;
    QList<std::shared_ptr<core::Receipt>> matches_;
    QPointer<QMessageBox> confirmation_;
    QComboBox* target_;
    QLabel* textLabel_;
    QLineEdit* text_;
    QLineEdit* merchant_;
    QComboBox* category_;
    QComboBox* book_;
    QCheckBox* enabled_;
    QPushButton* apply_;
};

} // namespace qb::ui
