/*
 * Offers All Dates and a few fixed periods, and turns a choice into a single date token among the
 * model's search tokens. Choosing rewrites the model's token list; the ticks and the button's
 * title are then read back from that list, so a date token set elsewhere shows here too.
 */
#include "PeriodMenu.h"

#include "QBUI/Shared/MenuText.h"
#include "TokenTitles.h"

#include "QBUI/WindowModel/LibraryModel.h"

namespace qb::ui {

namespace {

QList<PeriodMenu::Token> withoutDates(const QList<PeriodMenu::Token>& tokens)
{
    QList<PeriodMenu::Token> kept;
    for (const auto& token : tokens) {
        if (!token.isDate())
            kept.append(token);
    }
    return kept;
}

} // namespace

PeriodMenu::PeriodMenu(LibraryModel& model, QWidget* parent)
    : QMenu(parent)
    , model_(model)
{
    allDates_ = addAction(tr("All Dates"));
    allDates_->setCheckable(true);
    connect(allDates_, &QAction::triggered, this, [this] { showAllDates(); });
    for (const QList<Token>& group : choices()) {
        addSeparator();
        for (const Token& token : group) {
            // Titles of date tokens need no names, so no model is passed.
            QAction* entry = addAction(menuText(TokenTitles::title(token)));
            entry->setCheckable(true);
            // The token is captured by value, because the loop's reference is gone when the click
            // comes.
            connect(entry, &QAction::triggered, this, [this, token] { choose(token); });
            entries_.append({token, entry});
        }
    }
    connect(&model_, &LibraryModel::tokensChanged, this, &PeriodMenu::refresh);
    // A click on a ticked entry unticks it while the tokens stay the same.
    connect(this, &QMenu::aboutToShow, this, &PeriodMenu::refresh);
    refresh();
}

QList<QList<PeriodMenu::Token>> PeriodMenu::choices()
{
    return {{Token::lastDays(1), Token::yesterday()},
            {Token::lastDays(30), Token::lastDays(90), Token::lastDays(365)}};
}

std::optional<PeriodMenu::Token> PeriodMenu::activePeriod(const QList<Token>& tokens)
{
    // With several date tokens the last one wins: yesterday, business, last 30 days gives last 30
    // days.
    for (auto it = tokens.crbegin(); it != tokens.crend(); ++it) {
        if (it->isDate())
            return *it;
    }
    return std::nullopt;
}

std::optional<PeriodMenu::Token> PeriodMenu::activePeriod() const
{
    return activePeriod(model_.tokens());
}

QString PeriodMenu::labelTitle() const
{
    const auto active = activePeriod();
    return active ? TokenTitles::title(*active, &model_) : tr("All Dates");
}

void PeriodMenu::showAllDates()
{
    model_.setTokens(withoutDates(model_.tokens()));
    // Called directly too: if the tokens were already free of dates, the click has still flipped
    // the tick, and this puts it back.
    refresh();
}

void PeriodMenu::choose(const Token& token)
{
    // Dropping the old dates first keeps one period at a time: yesterday, business becomes
    // business, last 30 days.
    QList<Token> tokens = withoutDates(model_.tokens());
    tokens.append(token);
    model_.setTokens(tokens);
    refresh();
}

QAction* PeriodMenu::actionFor(const Token& token) const
{
    for (const auto& [entryToken, action] : entries_) {
        if (entryToken == token)
            return action;
    }
    return nullptr;
}

void PeriodMenu::refresh()
{
    const auto active = activePeriod();
    allDates_->setChecked(!active);
    // A date token outside the choices, such as a year, leaves every entry here unticked, and All
    // Dates as well.
    for (const auto& [token, action] : std::as_const(entries_))
        action->setChecked(active && *active == token);
}

} // namespace qb::ui
