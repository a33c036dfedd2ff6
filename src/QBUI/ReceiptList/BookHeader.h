#pragma once

#include "QBCore/Reader/BookProgress.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace qb::ui {

// The strip above the receipts of a book with a spending target: how much
// of the target is spent, where the year's spending is heading at its pace,
// and what is left or that the target is reached. Amounts in the library's
// currency and the person's locale. GUI thread only.
class BookHeader : public QWidget {
    Q_OBJECT

public:
    // `now` decides the projection; the person's calendar counts the days.
    BookHeader(const core::BookProgress& progress, const QString& currencyCode,
               foundation::Date now = foundation::Date::now(), QWidget* parent = nullptr);

    void setProgress(const core::BookProgress& progress, const QString& currencyCode,
                     foundation::Date now = foundation::Date::now());
    void setLocale(const foundation::Locale& locale);

    // Shown parts, for the tests and screens.
    QProgressBar* bar() const { return bar_; }
    QLabel* spentText() const { return spent_; }
    // Hidden without a projection.
    QLabel* projectionText() const { return projection_; }
    // "… to go", hidden once the target is reached.
    QLabel* remainderText() const { return remainder_; }
    // "Target reached" with its seal, hidden while some is left.
    QWidget* reachedLabel() const { return reached_; }

private:
    void refresh();

    core::BookProgress progress_;
    QString currencyCode_;
    foundation::Date now_;
    foundation::Locale locale_;
    QProgressBar* bar_;
    QLabel* spent_;
    QLabel* projection_;
    QLabel* remainder_;
    QWidget* reached_;
    QLabel* reachedText_;
};

} // namespace qb::ui
