#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/JsonValue.h"

#include <QSet>
#include <QString>

#include <optional>

namespace qb::core {
class Receipt;
class ReceiptAttachment;
} // namespace qb::core

namespace qb::ui::AgentCommands {

// One receipt as agents read it: names instead of identifiers, days, amounts
// as decimal texts; optional fields left out when empty. With a selection
// only its keys are written, and "id" always. GUI thread (reads relations).
foundation::JsonValue receiptJSON(const core::Receipt& receipt,
                                  const std::optional<QSet<QString>>& selection = std::nullopt);
// "YYYY-MM-DD" of the day in the person's calendar.
std::optional<QString> dayText(const std::optional<foundation::Date>& date);
// The plain POSIX text of a decimal.
std::optional<QString> decimalText(const std::optional<foundation::Decimal>& amount);
foundation::JsonValue customValuesJSON(const core::Receipt& receipt);
foundation::JsonValue attachmentJSON(const core::ReceiptAttachment& attachment);

} // namespace qb::ui::AgentCommands
