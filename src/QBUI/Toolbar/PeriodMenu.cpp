#include "PeriodMenu.h"

#include "MenuText.h"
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
    , m_model(model)
{
    m_allDates = addAction(tr("All Dates"));
    m_allDates->setCheckable(true);
    connect(m_allDates, &QAction::triggered, this, [this] { showAllDates(); });
    for (const QList<Token>& group : choices()) {
        addSeparator();
        for (const Token& token : group) {
            // Titles of date tokens need no names, so no model is passed.
            QAction* entry = addAction(menuText(TokenTitles::title(token)));
            entry->setCheckable(true);
            connect(entry, &QAction::triggered, this, [this, token] { choose(token); });
            m_entries.append({token, entry});
        }
    }
    connect(&m_model, &LibraryModel::tokensChanged, this, &PeriodMenu::refresh);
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
    for (auto it = tokens.crbegin(); it != tokens.crend(); ++it) {
        if (it->isDate())
            return *it;
    }
    return std::nullopt;
}

std::optional<PeriodMenu::Token> PeriodMenu::activePeriod() const
{
    return activePeriod(m_model.tokens());
}

QString PeriodMenu::labelTitle() const
{
    const auto active = activePeriod();
    return active ? TokenTitles::title(*active, &m_model) : tr("All Dates");
}

void PeriodMenu::showAllDates()
{
    m_model.setTokens(withoutDates(m_model.tokens()));
    refresh();
}

void PeriodMenu::choose(const Token& token)
{
    QList<Token> tokens = withoutDates(m_model.tokens());
    tokens.append(token);
    m_model.setTokens(tokens);
    refresh();
}

QAction* PeriodMenu::actionFor(const Token& token) const
{
    for (const auto& [entryToken, action] : m_entries) {
        if (entryToken == token)
            return action;
    }
    return nullptr;
}

void PeriodMenu::refresh()
{
    const auto active = activePeriod();
    m_allDates->setChecked(!active);
    for (const auto& [token, action] : std::as_const(m_entries))
        action->setChecked(active && *active == token);
}

} // namespace qb::ui
