#pragma once

#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/Reimbursement.h"
#include "QBCore/Model/ReturnState.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qb::core {
class Receipt;
} // namespace qb::core

namespace qb::exporting {

// The flat record of one receipt that every writer of receipts works from
// (the CSV, the workbook, the PDF report, the original files): plain values
// only, names instead of links, custom values already as text, and a short
// description of each attachment. It holds no model object, so it is made
// where the receipt's context lives (the export reader) and then read on
// any thread. A plain value, copyable on purpose; equal when every field is.
struct ExportReceipt {
    // One attachment, described; its bytes are fetched later, one at a time.
    struct AttachmentInfo {
        QUuid id;
        std::optional<QString> originalFilename;
        // A uniform type identifier ("public.jpeg", "com.adobe.pdf").
        QString contentType;
        friend bool operator==(const AttachmentInfo&, const AttachmentInfo&) = default;
    };

    QUuid id;
    std::optional<foundation::Date> purchaseDate;
    foundation::Date createdAt;
    std::optional<QString> merchantName;
    std::optional<QString> merchantTaxID;
    std::optional<QString> documentNumber;
    // Absent (never empty) when the receipt has no category, book or type.
    std::optional<QString> categoryName;
    std::optional<QString> bookName;
    foundation::Decimal total;
    QString currencyCode;
    // In percent.
    std::optional<foundation::Decimal> taxRate;
    std::optional<foundation::Decimal> taxAmountEntered;
    std::optional<foundation::Decimal> tipAmount;
    core::PaymentMethod paymentMethod = core::PaymentMethod::unknown;
    // As stored.
    std::optional<QString> cardLastFour;
    // The name of the card the last four digits belong to.
    std::optional<QString> cardName;
    bool isBusiness = false;
    core::Reimbursement reimbursement = core::Reimbursement::none;
    std::optional<foundation::Date> reimbursedAt;
    std::optional<foundation::Date> warrantyUntil;
    std::optional<QString> externalReference;
    // Sorted by code point ("B" before "a").
    QStringList tags;
    std::optional<QString> notes;
    bool needsReview = false;
    std::optional<QString> billPeriod;
    core::ReturnState returnState = core::ReturnState::none;
    std::optional<foundation::Date> returnBy;
    std::optional<foundation::Date> returnedAt;
    std::optional<foundation::Date> refundedAt;
    std::optional<foundation::Date> payBy;
    std::optional<foundation::Date> paidAt;
    // Custom values as text, by the field's id and by its name. By name in
    // a map: a record holds a few, and a hash table allocates room for
    // dozens, which a file of a hundred thousand rows multiplies.
    QHash<QUuid, QString> customValues;
    QMap<QString, QString> customByName;
    std::optional<QString> documentTypeName;
    // Sorted as file browsers sort ("Folder 2" before "Folder 10").
    QStringList folderNames;
    // In the receipt's page order.
    QList<AttachmentInfo> attachments;

    // The record of `receipt`, with `cardNames` (four digits to a card's
    // name, as PaymentCards::namesByDigits gives them) for `cardName` and
    // `calendar` for the days of date custom values. Reads the receipt and
    // its relations, so it runs on the thread of the receipt's context.
    // Never fails.
    static ExportReceipt of(const core::Receipt& receipt, const QHash<QString, QString>& cardNames,
                            const foundation::Calendar& calendar = foundation::Calendar::current());

    // The tax the total contains, rounded to the currency: the entered
    // amount when there is one (also 0), else (total - tip) x rate / (100 +
    // rate) for a rate above 0, else 0.
    foundation::Decimal taxAmount() const;
    // `purchaseDate`, else `createdAt`.
    foundation::Date effectiveDate() const { return purchaseDate.value_or(createdAt); }
    // How it was paid, as the reports print it: the method's word, or for a
    // card its name (else "Card") and "•" with the last four digits.
    QString paidWith() const;

    friend bool operator==(const ExportReceipt&, const ExportReceipt&) = default;
};

} // namespace qb::exporting
