#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "QBCore/Model/PaymentMethod.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace qb::core {

class Receipt;

// A receipt's readable fields as they were when it was queued for reading:
// read values are written only into fields that still equal it, so what the
// person changed meanwhile stands. Notes, the document number and every other
// field have no snapshot. A plain value, copyable on purpose.
struct FieldSnapshot {
    std::optional<QString> merchantName;
    std::optional<foundation::Date> purchaseDate;
    foundation::Decimal total;
    std::optional<foundation::Decimal> taxAmount;
    std::optional<foundation::Decimal> tip;
    PaymentMethod paymentMethod = PaymentMethod::unknown;
    std::optional<QString> cardLastFour;
    std::optional<QString> taxID;
    bool isBusiness = false;
    QString currencyCode;
    std::optional<QUuid> categoryID;
    std::optional<QUuid> bookID;

    static FieldSnapshot of(const Receipt& receipt);

    // Texts exactly, decimals by value, dates as instants, links by id.
    bool operator==(const FieldSnapshot&) const = default;
};

} // namespace qb::core
