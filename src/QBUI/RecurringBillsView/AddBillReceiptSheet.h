#pragma once

#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Reader/RecurringBills.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Locale.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QDateEdit;
class QFormLayout;
class QLineEdit;
class QMimeData;
class QPushButton;

namespace qb::ui {

class CaptureCoordinator;
class ReceiptActions;

// Adds the receipt of one bill for one period: a dropped or chosen file
// becomes a receipt of the bill's merchant for the line's period, read and
// then waiting in Needs Review; or the typed date, total, payment method and
// notes make a finished receipt at once. A typed total is in the library's
// base currency, rounded to its digits; with nothing typed the expected
// amount is taken in the currency it is shown in. The date starts in the
// line's period.
class AddBillReceiptSheet : public QDialog {
    Q_OBJECT

public:
    AddBillReceiptSheet(const core::RecurringBills::Line& line, ReceiptActions& actions,
                        CaptureCoordinator* capture, const QString& currency,
                        const foundation::Locale& locale, QWidget* parent = nullptr);

    // The total "Add Receipt" would store: the typed one, or the expected
    // amount while nothing is typed; none when neither reads.
    std::optional<foundation::Decimal> total() const;
    // The currency that total is in.
    QString totalCurrency() const;
    // The payment method of the merchant's latest live receipt, else unknown.
    static core::PaymentMethod latestPaymentMethod(const core::Merchant& merchant);
    static QString subtitle(const core::RecurringBills::Line& line, const foundation::Locale& locale);

    QDateEdit* dateField() const { return date_; }
    QLineEdit* totalField() const { return total_; }
    QComboBox* paidWithField() const { return paidWith_; }
    QLineEdit* notesField() const { return notes_; }
    QPushButton* addButton() const { return add_; }
    QWidget* dropZone() const { return dropZone_; }

    // "Add Receipt": nothing while there is no total above zero.
    void addTyped();
    // Files dropped on the zone; false (the sheet stays) without a capture
    // coordinator or anything dropped.
    bool takeDrop(const QMimeData& data);

protected:
    // The drop zone's drags, drops and dashed border.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's parts. Where the bill's file is dropped or chosen.
    void makeDropZone();
    // The date, total, payment and notes typed in.
    QFormLayout* makeForm();
    void refreshAddButton();
    void chooseFiles();
    void takeChosen(const QStringList& paths);
    // The expected amount's own currency, else the line's.
    QString expectedCurrency() const;

    core::RecurringBills::Line line_;
    ReceiptActions& actions_;
    CaptureCoordinator* capture_;
    QString currency_;
    QString libraryCurrency_;
    bool targeted_ = false;
    foundation::Locale locale_;
    foundation::Date proposedDate_;
    QDateEdit* date_ = nullptr;
    QLineEdit* total_ = nullptr;
    QComboBox* paidWith_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QPushButton* add_ = nullptr;
    QWidget* dropZone_ = nullptr;
};

} // namespace qb::ui
