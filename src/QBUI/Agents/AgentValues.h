#pragma once

#include "ReceiptValueChange.h"

#include "Platform/Foundation/JsonValue.h"

#include <QList>
#include <QString>

#include <memory>

namespace qb::core {
class Receipt;
}

namespace qb::ui {

class LibraryModel;

namespace AgentCommands {

using ChangeList = QList<ReceiptValueChange>;

// One value object of add_receipts or update_receipts as a change list in
// the order of the catalogue's value keys; amounts are measured against the
// object's "currency", else `defaultCurrency`. Refuses the first value that
// does not fit; changes nothing. GUI thread (lookups).
ChangeList parseValues(const foundation::JsonValue& object, const QString& defaultCurrency,
                       LibraryModel& model);
// One key's change.
ReceiptValueChange parseValue(const QString& key, const foundation::JsonValue& value, const QString& currency,
                              LibraryModel& model);
// Puts a change list on a receipt: merchant and tax ID, the merchant's
// defaults for new receipts, the other values, the book's default category,
// and the merchant's learning for confirmed receipts. Never fails.
void applyChanges(const ChangeList& changes, const std::shared_ptr<core::Receipt>& receipt, bool isNew,
                  LibraryModel& model);

} // namespace AgentCommands

} // namespace qb::ui
