/*
 * Lays out one book's progress in the constructor and does not change it later: new figures need a
 * new card. Amounts, bar, status and projection all derive from the progress passed in, while the
 * book gives only its name and target rule. The projection and the rule note are made only when
 * they apply, and their accessors return null otherwise.
 */
#include "BookTargetCard.h"

#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Reader/BookForecast.h"
#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Calendar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qb::ui {

BookTargetCard::BookTargetCard(const core::Book& book, const core::BookProgress& progress,
                               const QString& currencyCode, const foundation::Locale& locale,
                               foundation::Date now, QWidget* parent)
    : RoundedPanel(12, parent)
{
    setObjectName(QStringLiteral("bookTargetCard"));
    // Captures the arguments by reference, so it must not outlive the constructor.
    const auto money = [&](const foundation::Decimal& amount) {
        return core::MoneyInput::format(amount, currencyCode, locale);
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);

    auto* heading = new QHBoxLayout;
    auto* name = ScreenStyle::plainLabel(book.name(), this);
    ScreenStyle::setTextStyle(name, ScreenStyle::TextStyle::headline);
    heading->addWidget(name);
    heading->addStretch(1);
    auto* amounts =
        ScreenStyle::plainLabel(tr("%1 of %2").arg(money(progress.spent), money(progress.target)), this);
    amounts->setFont(ScreenStyle::tabularDigits(amounts->font()));
    heading->addWidget(amounts);
    layout->addLayout(heading);

    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    const double fraction = progress.fraction();
    // The bar counts in thousandths, which moves it more finely than whole percents: 0.4567
    // becomes 456. Clamping comes first, so overspending at 1.3 fills the bar at 1000 and a
    // negative fraction leaves it empty.
    bar_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    QPalette barPalette = bar_->palette();
    // Tests the unclamped fraction, so a target that is met exactly or exceeded turns the bar
    // green.
    barPalette.setColor(QPalette::Highlight,
                        fraction >= 1 ? ScreenStyle::green() : ScreenStyle::accentColor(this));
    bar_->setPalette(barPalette);
    layout->addWidget(bar_);

    auto* statusRow = new QHBoxLayout;
    const foundation::Decimal remaining = progress.remaining();
    // Nothing left counts as reached, so a remainder of exactly zero takes the other branch.
    if (remaining > foundation::Decimal(0)) {
        status_ = ScreenStyle::plainLabel(tr("%1 to go").arg(money(remaining)), this);
        ScreenStyle::setSecondary(status_);
    } else {
        status_ = ScreenStyle::plainLabel(QStringLiteral("✓ ") + tr("Target reached"), this);
        ScreenStyle::setTextColor(status_, ScreenStyle::green());
    }
    ScreenStyle::setTextStyle(status_, ScreenStyle::TextStyle::callout);
    // Derived from the label's current font, so it comes after the text style is set.
    status_->setFont(ScreenStyle::tabularDigits(status_->font()));
    statusRow->addWidget(status_);
    statusRow->addStretch(1);
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    // Empty when there is no projection to give, and the status row then holds the status alone.
    // Reading the year below relies on a projection existing only for progress that has one.
    if (const auto projected = core::BookForecast::projection(progress, now, calendar, 30)) {
        projection_ = ScreenStyle::plainLabel(
            tr("At this pace: %1 by the end of %2").arg(money(*projected), QString::number(*progress.year)),
            this);
        ScreenStyle::setTextStyle(projection_, ScreenStyle::TextStyle::callout);
        projection_->setFont(ScreenStyle::tabularDigits(projection_->font()));
        // A projection equal to the target counts as reaching it and is shown in green.
        if (*projected < progress.target)
            ScreenStyle::setSecondary(projection_);
        else
            ScreenStyle::setTextColor(projection_, ScreenStyle::green());
        statusRow->addWidget(projection_);
    }
    layout->addLayout(statusRow);

    if (book.targetRule() == core::TargetRule::electronicPaymentsOnly) {
        rule_ = ScreenStyle::plainLabel(tr("Counts card and bank transfer payments only."), this);
        ScreenStyle::setSecondary(rule_);
        layout->addWidget(rule_);
    }
    // The height hint is also the minimum, so a crowded column cannot squeeze the card's rows.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace qb::ui
