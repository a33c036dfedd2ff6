/*
 * Shows the state of a library import as a bar with one line of text below it. The constructor
 * builds the fixed layout and ends with setProgress(), which alone decides what the bar and line
 * show, so the first display and later ones follow the same path. Nothing is remembered between
 * calls.
 */
#include "ImportProgressView.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>

#include <limits>

namespace qb::app {

using namespace ui::ScreenStyle;
using Phase = legacyimport::LegacyImporter::Phase;

ImportProgressView::ImportProgressView(std::optional<legacyimport::LegacyImporter::Progress> progress,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(16);
    column->addStretch(1);

    column->addWidget(symbolLabel(u"shippingbox.and.arrow.backward", 64, accentColor(this), this), 0,
                      Qt::AlignHCenter);

    QLabel* title = plainLabel(tr("Welcome to Tallyworth"), this);
    title->setAlignment(Qt::AlignHCenter);
    setTextStyle(title, TextStyle::largeTitle, QFont::DemiBold);
    column->addWidget(title);

    QLabel* text = wrappingLabel(
        tr("Bringing over your receipts from Quillbin 2. Your old library is not changed."), this);
    text->setAlignment(Qt::AlignHCenter);
    text->setMaximumWidth(460);
    setSecondary(text);
    column->addLayout(centredRow(text));

    auto* barAndLine = new QVBoxLayout;
    barAndLine->setSpacing(6);
    bar_ = new QProgressBar(this);
    bar_->setFixedWidth(360);
    bar_->setTextVisible(false);
    barAndLine->addWidget(bar_, 0, Qt::AlignHCenter);
    line_ = plainLabel(QString(), this);
    line_->setAlignment(Qt::AlignHCenter);
    setSecondary(line_);
    // Digits of equal width keep the centred line from shifting as the count runs up.
    line_->setFont(tabularDigits(line_->font()));
    barAndLine->addWidget(line_);
    column->addLayout(barAndLine);
    column->addStretch(1);

    setProgress(progress);
}

void ImportProgressView::setProgress(std::optional<legacyimport::LegacyImporter::Progress> progress)
{
    // No progress yet is shown as the copying phase.
    const Phase phase = progress ? progress->phase : Phase::copying;
    // Receipts without a known total cannot fill a bar, so they take the busy display below; this
    // also keeps the range from becoming 0 to 0 by accident.
    const bool counting = phase == Phase::receipts && progress->total > 0;
    if (counting) {
        const qint64 total = progress->total;
        // Keeps the bar's value within its range if the count is negative or exceeds the total.
        const qint64 completed = std::clamp<qint64>(progress->completed, 0, total);
        // The bar counts in int; a larger total is shown in proportion.
        const qint64 limit = std::numeric_limits<int>::max();
        // Total and count are divided by the same number. A total of 5,000,000,000 gives
        // 5,000,000,000 / 2,147,483,647 + 1 = 3, hence a range up to 1,666,666,666, which fits an
        // int. Ordinary totals use 1 and stay exact.
        const qint64 scale = total > limit ? total / limit + 1 : 1;
        bar_->setRange(0, int(total / scale));
        bar_->setValue(int(completed / scale));
        const QLocale locale = ui::ScreenStyle::locale();
        // The int passed to tr() only selects the plural form, so capping it does not alter the
        // numbers shown.
        line_->setText(tr("%1 of %2 receipts", nullptr, static_cast<int>(std::min(total, limit)))
                           .arg(locale.toString(progress->completed), locale.toString(total)));
        return;
    }
    // Equal minimum and maximum make QProgressBar show a busy indicator instead of a share done.
    bar_->setRange(0, 0);
    switch (phase) {
    case Phase::copying:
        line_->setText(tr("Making a safe copy"));
        break;
    case Phase::reading:
        line_->setText(tr("Reading your library"));
        break;
    case Phase::organizing:
        line_->setText(tr("Setting up books, categories and merchants"));
        break;
    case Phase::receipts:
        line_->setText(tr("Importing receipts"));
        break;
    case Phase::verifying:
        line_->setText(tr("Checking that every total matches"));
        break;
    }
}

} // namespace qb::app
