/*
 * Shows how far a book's spending has come towards its target, as a bar and a few short texts. The
 * widgets are built once in the constructor; after that, new progress or a new locale is stored in
 * the members, and one refresh derives every value, text and visibility from them. A new input
 * should follow the same path: store it first, then refresh.
 */
#include "BookHeader.h"

#include "ShrinkingLabel.h"

#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Reader/BookForecast.h"
#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Calendar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace qb::ui {

namespace {

// The bar counts in steps this fine.
constexpr int barSteps = 1000;
// The pace of the first weeks of a year says too little to project.
constexpr int projectionMinimumDays = 30;

} // namespace

BookHeader::BookHeader(const core::BookProgress& progress, const QString& currencyCode, foundation::Date now,
                       QWidget* parent)
    : QWidget(parent)
    , progress_(progress)
    , currencyCode_(currencyCode)
    , now_(now)
    , locale_(foundation::Locale::current())
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);

    bar_ = new QProgressBar(this);
    bar_->setRange(0, barSteps);
    bar_->setTextVisible(false);
    bar_->setMaximumWidth(220);
    bar_->setFixedHeight(8);
    // Takes its full width before the space between the texts grows.
    row->addWidget(bar_, 1000, Qt::AlignVCenter);

    spent_ = ScreenStyle::plainLabel(QString(), this);
    spent_->setObjectName(QStringLiteral("bookSpent"));
    // Digits of equal width keep the amounts from shifting sideways as their figures change.
    spent_->setFont(ScreenStyle::tabularDigits(spent_->font()));
    row->addWidget(spent_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    // The first text to give way in a narrow pane.
    projection_ = new ShrinkingLabel(this);
    projection_->setObjectName(QStringLiteral("bookProjection"));
    projection_->setFont(ScreenStyle::tabularDigits(projection_->font()));
    ScreenStyle::setSecondary(projection_);
    row->addWidget(projection_, 0, Qt::AlignVCenter);

    remainder_ = ScreenStyle::plainLabel(QString(), this);
    remainder_->setObjectName(QStringLiteral("bookRemainder"));
    remainder_->setFont(ScreenStyle::tabularDigits(remainder_->font()));
    ScreenStyle::setSecondary(remainder_);
    row->addWidget(remainder_, 0, Qt::AlignVCenter);

    // The seal and its text share one container, so a single call shows or hides both.
    reached_ = new QWidget(this);
    reached_->setObjectName(QStringLiteral("bookTargetReached"));
    auto* reachedRow = new QHBoxLayout(reached_);
    reachedRow->setContentsMargins(0, 0, 0, 0);
    reachedRow->setSpacing(4);
    // The seal takes its size from the font's height and so matches the text beside it.
    const int extent = fontMetrics().height();
    // The theme's seal is green already; a tint would fill its check mark.
    reachedRow->addWidget(ScreenStyle::symbolLabel(u"checkmark.seal.fill", extent, std::nullopt, reached_));
    reachedText_ = ScreenStyle::plainLabel(tr("Target reached"), reached_);
    ScreenStyle::setTextColor(reachedText_, ScreenStyle::green());
    reachedRow->addWidget(reachedText_);
    row->addWidget(reached_, 0, Qt::AlignVCenter);

    // Has to come last: it writes to the bar and the labels created above, most of which are still
    // empty.
    refresh();
}

void BookHeader::setProgress(const core::BookProgress& progress, const QString& currencyCode,
                             foundation::Date now)
{
    // All three values are stored before the single refresh, so the bar and the texts never mix
    // old and new figures.
    progress_ = progress;
    currencyCode_ = currencyCode;
    now_ = now;
    refresh();
}

void BookHeader::setLocale(const foundation::Locale& locale)
{
    locale_ = locale;
    refresh();
}

void BookHeader::refresh()
{
    const auto money = [this](const foundation::Decimal& amount) {
        return core::MoneyInput::format(amount, currencyCode_, locale_);
    };
    // A negative share (refunds above purchases) shows an empty bar.
    const double fraction = std::clamp(progress_.fraction(), 0.0, 1.0);
    // Example: a share of 0.4567 gives 456.7 and is rounded to step 457. Spending above the target
    // is held at 1.0, a full bar.
    bar_->setValue(static_cast<int>(std::lround(fraction * barSteps)));
    // Both amounts go into one arg() call, which replaces the placeholders in a single pass, so
    // nothing inside the first amount can be taken for a placeholder.
    spent_->setText(tr("%1 of %2").arg(money(progress_.spent), money(progress_.target)));

    const std::optional<foundation::Decimal> projected = core::BookForecast::projection(
        progress_, now_, foundation::Calendar::current().gregorianEquivalent(), projectionMinimumDays);
    projection_->setVisible(projected.has_value());
    // The year is dereferenced without a test of its own, which relies on a projection being given
    // only for progress that has a year.
    if (projected) {
        // The year as plain digits: no grouping separator in "2026".
        projection_->setText(
            tr("At this pace: %1 by the end of %2").arg(money(*projected), QString::number(*progress_.year)));
    }

    const foundation::Decimal left = progress_.target - progress_.spent;
    // Meeting the target exactly counts as reached. With a target of 500, spending 420 leaves "80
    // to go", while 500 or 520 shows the seal.
    const bool remains = left > foundation::Decimal(0);
    // Both visibilities come from the same condition, so exactly one of the two parts is shown.
    remainder_->setVisible(remains);
    reached_->setVisible(!remains);
    // While the target is reached, the hidden label keeps its earlier text; it is written again
    // before it can be seen, as both happen in this refresh.
    if (remains)
        remainder_->setText(tr("%1 to go").arg(money(left)));
}

} // namespace qb::ui
