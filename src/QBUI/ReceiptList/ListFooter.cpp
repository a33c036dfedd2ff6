#include "ListFooter.h"

#include "ShrinkingLabel.h"

#include "QBUI/Shared/AmountText.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace qb::ui {

namespace {

// One label per sum, in the totals' own order (largest first).
void fillAmounts(QWidget* row, const core::ReceiptTotals& totals)
{
    QLayout* layout = row->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const core::ReceiptTotals::Amount& sum : totals.sortedAmounts()) {
        // Takes the row's colour: primary for the selection, secondary for the list.
        auto* amount = new AmountText(sum.amount, sum.currencyCode, row);
        QFont medium = amount->font();
        medium.setWeight(QFont::Medium);
        amount->setFont(medium);
        layout->addWidget(amount);
    }
}

QWidget* amountRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return row;
}

} // namespace

ListFooter::Values ListFooter::valuesOf(const LibraryModel& model, qint64 reading,
                                        std::optional<std::pair<qint64, qint64>> importing)
{
    Values values;
    values.count = model.matchingCount();
    values.totals = model.totals();
    if (const std::optional<LibraryModel::SelectedTotals> selected = model.selectedTotals())
        values.selected = core::ReceiptTotals{selected->count, selected->byCurrency};
    values.reading = reading;
    values.importing = importing;
    values.searching = model.isSearching();
    return values;
}

ListFooter::ListFooter(QWidget* parent)
    : QWidget(parent)
{
    ScreenStyle::setTextStyle(this, ScreenStyle::TextStyle::callout);
    // Kept before the secondary colour is set, for the selection's sums.
    const QColor primary = palette().color(QPalette::WindowText);
    ScreenStyle::setSecondary(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(12);

    count_ = new ShrinkingLabel(this);
    count_->setObjectName(QStringLiteral("footerCount"));
    reading_ = new ShrinkingLabel(this);
    reading_->setObjectName(QStringLiteral("footerReading"));
    importing_ = new ShrinkingLabel(this);
    importing_->setObjectName(QStringLiteral("footerImporting"));
    importing_->setFont(ScreenStyle::tabularDigits(importing_->font()));
    selectedCount_ = ScreenStyle::plainLabel(QString(), this);
    selectedCount_->setObjectName(QStringLiteral("footerSelectedCount"));
    selectedAmounts_ = amountRow(this);
    selectedAmounts_->setObjectName(QStringLiteral("footerSelectedAmounts"));
    ScreenStyle::setTextColor(selectedAmounts_, primary);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(12);
    divider_ = divider;
    divider_->setObjectName(QStringLiteral("footerDivider"));
    totalAmounts_ = amountRow(this);
    totalAmounts_->setObjectName(QStringLiteral("footerTotals"));

    for (QWidget* widget :
         {static_cast<QWidget*>(count_), static_cast<QWidget*>(reading_), static_cast<QWidget*>(importing_)})
        row->addWidget(widget, 0, Qt::AlignVCenter);
    row->addStretch(1);
    for (QWidget* widget : {static_cast<QWidget*>(selectedCount_), selectedAmounts_, divider_, totalAmounts_})
        row->addWidget(widget, 0, Qt::AlignVCenter);

    setValues(values_);
    rebuildAmounts();
}

void ListFooter::setValues(const Values& values)
{
    const bool amountsChanged = values.totals != values_.totals || values.selected != values_.selected;
    values_ = values;
    const QLocale locale = ScreenStyle::locale();

    const QString counted =
        tr("%1 receipts", nullptr, static_cast<int>(values_.count)).arg(locale.toString(values_.count));
    count_->setText(values_.searching ? tr("Searching…") : counted);
    reading_->setVisible(values_.reading >= 1);
    reading_->setText(tr("Reading %1").arg(locale.toString(values_.reading)));
    // No total yet: the import is still being read or waits for the person's go-ahead.
    const bool importing = values_.importing && values_.importing->second > 0;
    importing_->setVisible(importing);
    if (importing) {
        importing_->setText(
            tr("Importing %1 of %2")
                .arg(locale.toString(values_.importing->first), locale.toString(values_.importing->second)));
    }
    const bool selection = values_.selected.has_value();
    selectedCount_->setVisible(selection);
    selectedAmounts_->setVisible(selection);
    divider_->setVisible(selection);
    if (selection)
        selectedCount_->setText(tr("%1 selected").arg(locale.toString(values_.selected->count)));
    if (amountsChanged)
        rebuildAmounts();
    // Read out as one element, not label by label.
    setAccessibleName(accessibleText());
}

void ListFooter::rebuildAmounts()
{
    fillAmounts(selectedAmounts_, values_.selected.value_or(core::ReceiptTotals{}));
    fillAmounts(totalAmounts_, values_.totals);
}

QString ListFooter::accessibleText() const
{
    QStringList parts;
    for (const QLabel* label : {count_, reading_, importing_, selectedCount_}) {
        if (!label->isHidden())
            parts.append(label->text());
    }
    for (const QWidget* row : {selectedAmounts_, totalAmounts_}) {
        if (!row->isHidden()) {
            for (const QLabel* amount : row->findChildren<const QLabel*>())
                parts.append(amount->text());
        }
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace qb::ui
