#pragma once

#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/SmartCondition.h"

#include "Platform/Foundation/Calendar.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace qb::ui {

// One row of a smart folder's rules while its sheet is open: a condition the
// person edits, or a stored token no rule can show (`kept`), which goes back
// into the filter as it came. Ids live only as long as the sheet; every
// reading of a filter gives fresh ones. A plain value; any thread.
struct SmartRule {
    QUuid id;
    core::SmartCondition condition{core::SmartCondition::Field::text,
                                   core::SmartCondition::Operator::contains};
    std::optional<core::ReceiptFilter::Token> kept;

    // What the sheet edits: the rules, whether any one of them suffices, and
    // the area of the library searched.
    struct Editing {
        QList<SmartRule> rules;
        bool matchAny = false;
        core::ReceiptFilter::Scope scope;
    };

    // A fresh row: merchant contains, nothing typed yet.
    static SmartRule newRule();
    // A row holding `condition` as it is.
    static SmartRule holding(const core::SmartCondition& condition);
    // A row standing for a token no rule can show.
    static SmartRule keeping(const core::ReceiptFilter::Token& token);

    // The rules of a stored filter. Book, category, tag and uncategorized
    // scopes, the search text and the status scopes (while every rule must
    // match) become rules; the rest of the scope is left over. Dates are
    // worked out in the Gregorian form of `calendar`. Tokens no rule shows
    // travel as kept rules; only a list of particular receipts is dropped.
    static Editing rulesFromFilter(const core::ReceiptFilter& filter, const foundation::Calendar& calendar);
    static Editing rulesFromFilter(const core::ReceiptFilter& filter);

    // The filter to store: one token per rule (a kept rule's own token), all
    // of them in one any-of group when any rule suffices and there are two or
    // more; no search text.
    static core::ReceiptFilter filterFromRules(const QList<SmartRule>& rules, bool matchAny,
                                               const core::ReceiptFilter::Scope& scope);

    friend bool operator==(const SmartRule&, const SmartRule&) = default;
};

} // namespace qb::ui
