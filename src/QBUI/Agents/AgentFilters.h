#pragma once

#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/Foundation/JsonValue.h"

#include <QList>
#include <QStringList>
#include <QUuid>

#include <memory>

namespace qb::core {
class PaymentCard;
}

namespace qb::ui {

class LibraryModel;

namespace AgentCommands {

// The filter arguments find_receipts, summarize_receipts and export_receipts
// share, as one ReceiptFilter; refuses the first argument that is wrong.
// GUI thread only.
core::ReceiptFilter parseFilters(const foundation::JsonValue& arguments, LibraryModel& model);
// The last-four digits of the card `cardID`, empty when no card has it.
QStringList cardNumbers(const QUuid& cardID, const QList<std::shared_ptr<core::PaymentCard>>& cards);

} // namespace AgentCommands

} // namespace qb::ui
