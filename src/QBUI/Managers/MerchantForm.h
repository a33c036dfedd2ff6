#pragma once

#include "QBCore/Reader/RecurringBills.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;

class QPushButton;

namespace qb::core {
class Book;
class Merchant;
class ReceiptCategory;
} // namespace qb::core

namespace qb::ui {

class AmountField;

// The form of the one merchant selected in the Merchants pane: its name,
// tax ID, the defaults it gives new receipts, its recurring-bill schedule
// and its other names. For a template brought over from Quillbin 2 (pinned,
// not repeating) it first asks whether it is a bill.
//
// Every control but the name writes at once and saves the library. The name
// is committed by Return or when the field loses the focus: a new name
// renames the merchant with its receipts (the old name joins its other
// names); the name of another merchant (compared folded) asks first and then
// merges the merchant into that one, as one save and one undo step, and
// `onMerged` gets the survivor's id. A name still in the field when the form
// goes is dropped. GUI thread only; the context must outlive the form.
class MerchantForm : public QWidget {
    Q_OBJECT

public:
    MerchantForm(std::shared_ptr<core::Merchant> merchant, objectstore::ModelContext& context,
                 std::function<void(const QUuid&)> onMerged, QWidget* parent = nullptr);
    ~MerchantForm() override;

    const std::shared_ptr<core::Merchant>& merchant() const { return merchant_; }
    // How many receipts a rename carries along, counted when the form was made.
    qint64 receiptCount() const { return receiptCount_; }

    QLineEdit* nameField() const { return name_; }
    QLabel* renameNote() const { return renameNote_; }
    QWidget* templateSection() const { return template_; }
    QLineEdit* taxIDField() const { return taxID_; }
    bool showsTaxID() const;
    QComboBox* categoryPicker() const { return category_; }
    AmountField* amountField() const { return amount_; }
    QLineEdit* taxRateField() const { return taxRate_; }
    QComboBox* usuallyPicker() const { return usually_; }
    QLabel* receiptsValue() const { return receipts_; }
    QComboBox* repeatsPicker() const { return repeats_; }
    // Whether the rows of a repeating bill are shown.
    bool showsSchedule() const;
    QDateEdit* firstBillPicker() const { return firstBill_; }
    QCheckBox* stoppedSwitch() const { return stopped_; }
    QDateEdit* lastBillPicker() const { return lastBill_; }
    bool showsLastBill() const;
    QComboBox* dayPicker() const { return day_; }
    QComboBox* bookPicker() const { return book_; }
    QLineEdit* otherNamesField() const { return otherNames_; }
    // The merge confirmation while it is on screen.
    QMessageBox* mergeConfirmation() const { return confirmation_; }
    const std::shared_ptr<core::Merchant>& mergeTarget() const { return mergeTarget_; }

    // What the controls do.
    void commitMerchantName();
    void renameOrMerge(const QString& name);
    void answerTemplate(core::RecurringBills::Schedule schedule);
    void chooseRepeats(qint64 months);
    void chooseFirstBill(const QDate& day);
    void setStopped(bool stopped);
    void chooseLastBill(const QDate& day);
    void editOtherNames(const QString& text);
    void editTaxID(const QString& text);
    void commitTaxRate();

    // "a, b,,c , " as the other names a, b and c: split at commas, blank
    // pieces dropped, spaces and tabs trimmed; nothing folded, repeats kept.
    static QStringList otherNamesFromText(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The constructor's steps. The categories, books and receipts the form
    // offers and counts, and the library's base currency.
    QString readLibrary();
    // The question a template brought over from Quillbin 2 asks.
    QWidget* makeTemplateQuestion();
    // The merchant's own rows, name to receipts.
    void addMerchantRows(QFormLayout& form, const QString& currency);
    // The recurring bill's rows.
    void addBillRows(QFormLayout& form);

    void showValues();
    void askToMerge(const std::shared_ptr<core::Merchant>& target);

    std::shared_ptr<core::Merchant> merchant_;
    objectstore::ModelContext& context_;
    std::function<void(const QUuid&)> onMerged_;
    qint64 receiptCount_ = 0;
    // Set while the form goes off screen: the focus leaving the name field
    // then commits nothing.
    bool leaving_ = false;
    bool greek_ = false;
    QList<std::shared_ptr<core::ReceiptCategory>> categories_;
    QList<std::shared_ptr<core::Book>> books_;
    std::shared_ptr<core::Merchant> mergeTarget_;
    QPointer<QMessageBox> confirmation_;

    QWidget* template_ = nullptr;
    QFormLayout* form_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* renameNote_ = nullptr;
    QLabel* taxIDLabel_ = nullptr;
    QLineEdit* taxID_ = nullptr;
    QComboBox* category_ = nullptr;
    AmountField* amount_ = nullptr;
    QLineEdit* taxRate_ = nullptr;
    QComboBox* usually_ = nullptr;
    QLabel* receipts_ = nullptr;
    QComboBox* repeats_ = nullptr;
    QDateEdit* firstBill_ = nullptr;
    QCheckBox* stopped_ = nullptr;
    QLabel* lastBillLabel_ = nullptr;
    QDateEdit* lastBill_ = nullptr;
    QComboBox* day_ = nullptr;
    QComboBox* book_ = nullptr;
    QLineEdit* otherNames_ = nullptr;
};

} // namespace qb::ui
