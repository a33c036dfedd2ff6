#pragma once

#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

#include <QList>
#include <QString>

namespace qb::ui {

class LibraryModel;

// The ready-made tokens offered under a window's search field, worked out
// anew each time they are shown from today's date, the library's cards and
// document types and two settings. Reads only those small lists, never the
// receipts. GUI thread (the model's main context).
namespace SearchSuggestions {

// Every suggestion in order: this month and the one before, this year and
// the one before, business and personal, card and cash, the cards that have
// digits, uncategorized, the return states (with "showsReturns" on), to pay
// and payment overdue (when the pay-by field can show), the document types.
QList<core::ReceiptFilter::Token>
suggestedTokens(LibraryModel& model, foundation::Date now = foundation::Date::now(),
                const foundation::Calendar& calendar = foundation::Calendar::current());

struct Row {
    core::ReceiptFilter::Token token;
    QString title;
};
// The suggestions not already among the model's tokens, with their titles.
QList<Row> rows(LibraryModel& model, foundation::Date now = foundation::Date::now(),
                const foundation::Calendar& calendar = foundation::Calendar::current());

} // namespace SearchSuggestions

} // namespace qb::ui
