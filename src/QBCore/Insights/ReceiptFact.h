#pragma once

#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/TaxLine.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qb::core {

class Receipt;

// What the spending reports need of one receipt: a copy of a few of its
// values and of its category's and book's, holding no model object, so it
// may cross threads and outlive the receipt. Later edits of the receipt
// leave a fact as it was. Reports are computed over facts, never over
// receipts (the export's summaries and, later, the Insights screen).
//
// A plain value, copyable on purpose; equal when every field is equal.
struct ReceiptFact {
    struct CategoryInfo {
        QUuid id;
        QString name;
        QString symbolName;
        QString colorHex;
        // None when the category has no tax line or a stored text that names
        // no line.
        std::optional<TaxLine> taxLine;
        // In percent, as stored: 100 means fully deductible.
        foundation::Decimal deductiblePercent;
        friend bool operator==(const CategoryInfo&, const CategoryInfo&) = default;
    };
    struct BookInfo {
        QUuid id;
        QString name;
        friend bool operator==(const BookInfo&, const BookInfo&) = default;
    };

    QUuid id;
    // The purchase date when there is one, else the time the receipt was added.
    foundation::Date date;
    // Whether the receipt has a purchase date.
    bool isDated = false;
    // In the receipt's own currency, as stored.
    foundation::Decimal total;
    QString currencyCode;
    PaymentMethod paymentMethod = PaymentMethod::unknown;
    bool isBusiness = false;
    bool needsReview = false;
    // As stored, not trimmed; none when the receipt has none.
    std::optional<QString> merchantName;
    std::optional<CategoryInfo> category;
    std::optional<BookInfo> book;

    // The fact of `receipt`: reads it and its category and book, so it runs
    // on the thread of the receipt's context. Never fails.
    static ReceiptFact of(const Receipt& receipt);

    friend bool operator==(const ReceiptFact&, const ReceiptFact&) = default;
};

// The facts of a set of receipts with the library's base currency, in which
// the reports count.
struct InsightsSnapshot {
    QList<ReceiptFact> facts;
    QString baseCurrencyCode;
    friend bool operator==(const InsightsSnapshot&, const InsightsSnapshot&) = default;
};

} // namespace qb::core

// Every field moves as its bytes do (Qt's strings, plain numbers and
// std::optional of them), so a list of a hundred thousand facts grows by
// reallocating its block instead of moving each fact. A field that points
// into itself (std::string, for one) would end this.
Q_DECLARE_TYPEINFO(qb::core::ReceiptFact, Q_RELOCATABLE_TYPE);
