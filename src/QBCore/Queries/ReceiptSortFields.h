#pragma once

#include "ReceiptSort.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace qb::core {

class Receipt;

// What the in-memory receipt order reads of one receipt: the fields of its
// sort and then-by (readBy()), the others left as made. Texts are empty
// where there is none (no category, an empty name, no attachment). Filled
// from a loaded receipt by of(), or from the store's values of receipts not
// loaded (ReceiptSortKeys). A plain value; any thread.
struct ReceiptSortFields {
    enum Field : unsigned {
        merchantField = 1u << 0,
        dateField = 1u << 1,
        returnByField = 1u << 2,
        payByField = 1u << 3,
        warrantyField = 1u << 4,
        totalField = 1u << 5,
        taxField = 1u << 6,
        notesField = 1u << 7,
        categoryField = 1u << 8,
        bookField = 1u << 9,
        documentTypeField = 1u << 10,
        cardField = 1u << 11,
        tagsField = 1u << 12,
        fileNameField = 1u << 13,
    };

    QString merchantName;
    // The purchase date, or when the receipt was added.
    foundation::Date effectiveDate;
    std::optional<foundation::Date> returnBy;
    std::optional<foundation::Date> payBy;
    std::optional<foundation::Date> warrantyUntil;
    foundation::Decimal total;
    // Receipt::taxAmount(): zero for none.
    foundation::Decimal taxAmount;
    QString notes;
    QString categoryName;
    QString bookName;
    QString documentTypeName;
    QString paymentMethodRaw;
    std::optional<QString> cardLastFour;
    // The first of the tag names in localized standard order.
    QString firstTagName;
    // The file name of the attachment with the lowest sortOrder, then the
    // earliest createdAt.
    QString firstFileName;

    // The Field bits the order of `sort` and `thenBy` reads: none for the
    // store orders without an effective then-by, and for customField only
    // the then-by's.
    static unsigned readBy(ReceiptSort sort, ReceiptThenBy thenBy);
    // The fields of `receipt` that `fields` (Field bits) names. Reads its
    // related objects, so it runs on the thread of its context.
    static ReceiptSortFields of(const Receipt& receipt, unsigned fields);
};

// The positions of `rows` in the order orderInMemory() gives the receipts
// whose fields they are, taken in this order (the store order of `sort`):
// the same arguments, the same rules. Pure; any thread.
std::vector<qsizetype> orderInMemory(const std::vector<ReceiptSortFields>& rows,
                                     const QHash<QString, QString>& cardNames, ReceiptThenBy thenBy,
                                     bool reversed, ReceiptSort sort,
                                     const foundation::Calendar& calendar = foundation::Calendar::current());

// The rank of each of `rows` in the order orderInMemory() gives receipts
// with those fields when no then-by applies to `sort`: a lower rank goes
// first, and rows of one rank keep the order they come in. Rows with equal
// fields get equal ranks, so receipts that share their fields can be ranked
// by one row. All zero for an order the rows keep. Pure; any thread.
std::vector<qsizetype> ranksInMemory(const std::vector<ReceiptSortFields>& rows,
                                     const QHash<QString, QString>& cardNames, bool reversed,
                                     ReceiptSort sort,
                                     const foundation::Calendar& calendar = foundation::Calendar::current());

} // namespace qb::core
