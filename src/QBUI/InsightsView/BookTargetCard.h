#pragma once

#include "QBCore/Reader/BookProgress.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"

#include "QBUI/Shared/RoundedPanel.h"

class QLabel;
class QProgressBar;

namespace qb::core {
class Book;
}

namespace qb::ui {

// One book's way towards its spending target: its name with spent "of"
// target, a bar (green once the target is met), what is left to go or
// "Target reached", the projection to the end of the book's year once 30
// days of it have passed, and, for a target of card and bank payments
// only, a note saying so. The book is read on the GUI thread, for its name
// and target rule.
class BookTargetCard : public RoundedPanel {
    Q_OBJECT

public:
    BookTargetCard(const core::Book& book, const core::BookProgress& progress, const QString& currencyCode,
                   const foundation::Locale& locale, foundation::Date now, QWidget* parent = nullptr);

    QLabel* statusLabel() const { return status_; }
    // None when there is no projection.
    QLabel* projectionLabel() const { return projection_; }
    QLabel* ruleNote() const { return rule_; }
    QProgressBar* bar() const { return bar_; }

private:
    QLabel* status_ = nullptr;
    QLabel* projection_ = nullptr;
    QLabel* rule_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

} // namespace qb::ui
