#pragma once

#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/ReceiptSort.h"

#include "QBAgent/Wire/AgentReply.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/JsonValue.h"
#include "Platform/ObjectStore/FetchDescriptor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace qb::core {
class Receipt;
}

namespace qb::ui {

class LibraryModel;

// The read-only commands that list, read and total receipts. GUI thread
// only; each refusal is an AgentFailure.
namespace AgentCommands {

// find_receipts: one page of the receipts a filter selects, with the total
// and the cursor of the next page.
agent::AgentReply findReceipts(const foundation::JsonValue& arguments, LibraryModel& model);
// get_receipts: up to 100 receipts by identifier, with those that could not
// be read listed apart.
agent::AgentReply getReceipts(const foundation::JsonValue& arguments, LibraryModel& model);
// summarize_receipts: count and totals per currency, optionally grouped.
agent::AgentReply summarizeReceipts(const foundation::JsonValue& arguments, LibraryModel& model);

// The fetch of one page: the filter's predicate, the sort's keys and the
// creation-time tie-break.
objectstore::FetchDescriptor pageDescriptor(const core::ReceiptFilter& filter, core::ReceiptSort sort);
// The receipts the filter arguments select, needs-review ones only when
// asked for, newest first.
QList<std::shared_ptr<core::Receipt>> filteredReceipts(const foundation::JsonValue& arguments,
                                                       LibraryModel& model);
// The group names of one receipt for a group_by value; refuses other values.
QStringList groupKeys(const core::Receipt& receipt, const QString& groupBy,
                      const foundation::Calendar& calendar);
// Exact sums per currency code, as decimal texts.
foundation::JsonValue totalsByCurrency(const QList<std::shared_ptr<core::Receipt>>& receipts);

// One group of a summary.
struct SummaryGroup {
    QString name;
    qint64 count = 0;
    QList<std::pair<QString, foundation::Decimal>> totals;
};
// Months and years oldest first; other groups larger first, then by name.
bool groupPrecedes(const SummaryGroup& a, const SummaryGroup& b, bool byTime);

} // namespace AgentCommands

} // namespace qb::ui
