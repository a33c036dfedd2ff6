#pragma once

#include "AgentInverse.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>

namespace qb::core {
class Receipt;
}

namespace qb::objectstore {
class ModelContext;
}

namespace qb::ui {

// The recorded state of one receipt before or after an agent change: its
// fields and, by identifier, its links, so it can be put back after the
// linked objects were deleted and made again. Attachments, read text and
// refund links are not recorded and never touched by undo.
struct AgentReceiptState {
    struct CustomValue {
        QUuid field;
        std::optional<QString> text;
        std::optional<foundation::Decimal> number;
        std::optional<foundation::Date> date;
        std::optional<bool> flag;
        std::optional<QString> currency;
    };

    QUuid id;
    std::optional<QString> merchantName;
    std::optional<QString> merchantTaxID;
    std::optional<QString> documentNumber;
    std::optional<QString> notes;
    std::optional<QString> cardLastFour;
    std::optional<QString> externalReference;
    std::optional<QString> currencyCode;
    std::optional<foundation::Date> purchaseDate;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> reimbursedAt;
    std::optional<foundation::Date> warrantyUntil;
    std::optional<foundation::Date> returnBy;
    std::optional<foundation::Date> returnedAt;
    std::optional<foundation::Date> refundedAt;
    std::optional<foundation::Date> payBy;
    std::optional<foundation::Date> paidAt;
    std::optional<foundation::Date> deletedAt;
    foundation::Decimal total;
    std::optional<foundation::Decimal> taxRate;
    std::optional<foundation::Decimal> taxAmountEntered;
    std::optional<foundation::Decimal> tipAmount;
    QString paymentMethodRaw;
    QString reimbursementRaw;
    QString returnStateRaw;
    bool isBusiness = false;
    qint64 reviewStateRaw = 0;
    std::optional<QUuid> book;
    std::optional<QUuid> category;
    std::optional<QUuid> merchant;
    std::optional<QUuid> documentType;
    QList<QUuid> tags;
    QList<QUuid> folders;
    QList<CustomValue> custom;

    // Receipt identifier to its state, or none for "no such receipt".
    using Map = QList<std::pair<QUuid, std::optional<AgentReceiptState>>>;

    static AgentReceiptState capture(const core::Receipt& receipt);
    // The receipt with the state's identifier (made when missing) then
    // holds the state; links to objects that are gone are left out.
    static void apply(const AgentReceiptState& state, objectstore::ModelContext& context);
    static Map snapshots(const QList<std::shared_ptr<core::Receipt>>& receipts);
    // Puts `before` back and gives the inverse that puts `after` back. A
    // receipt that did not exist before goes to Recently Deleted, never
    // away for good, so its files stay.
    static AgentInverse inverse(Map before, Map after);
};

} // namespace qb::ui
