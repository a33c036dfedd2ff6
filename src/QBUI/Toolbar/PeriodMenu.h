#pragma once

#include "QBCore/Queries/ReceiptFilter.h"

#include <QList>
#include <QMenu>

#include <optional>

namespace qb::ui {

class LibraryModel;

// Narrows the window's list to one period by putting one date token among
// the search tokens. Keeps no state: its checks follow the model's tokens,
// whoever changes them.
class PeriodMenu : public QMenu {
    Q_OBJECT

public:
    using Token = core::ReceiptFilter::Token;

    explicit PeriodMenu(LibraryModel& model, QWidget* parent = nullptr);

    // The fixed choices in their groups: today and yesterday; the last 30,
    // 90 and 365 days.
    static QList<QList<Token>> choices();
    // The last date token of `tokens`, searching from the end.
    static std::optional<Token> activePeriod(const QList<Token>& tokens);
    std::optional<Token> activePeriod() const;
    // "All Dates", or the title of the active period.
    QString labelTitle() const;

    // Removes every date token, keeping the others in order.
    void showAllDates();
    // The tokens without their date tokens, then `token`.
    void choose(const Token& token);

    QAction* allDatesAction() const { return allDates_; }
    // The entry of `token` among the choices; null for any other token.
    QAction* actionFor(const Token& token) const;

private:
    void refresh();

    LibraryModel& model_;
    QAction* allDates_ = nullptr;
    QList<std::pair<Token, QAction*>> entries_;
};

} // namespace qb::ui
