/*
 * Shows the line below the receipt list: counts and progress on the left, the sums of the
 * selection and of the whole list on the right. valuesOf takes a snapshot of the model, and
 * setValues compares it with the one shown, updates the labels and rebuilds the sums only when
 * they differ. The footer keeps no link to the model, so it changes only when it is handed new
 * values. The accessible name is put together from the parts that are not hidden, and therefore
 * comes last.
 */
#include "ListFooter.h"

#include "AmountStrip.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace qb::ui {

ListFooter::Values ListFooter::valuesOf(const LibraryModel& model, qint64 reading,
                                        std::optional<std::pair<qint64, qint64>> importing)
{
    Values values;
    values.count = model.matchingCount();
    values.totals = model.totals();
    // Without a selection `selected` stays empty, which is what later hides the selection's labels
    // and the divider.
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

    // The words keep their whole width; the sums give way before them.
    count_ = ScreenStyle::plainLabel(QString(), this);
    count_->setObjectName(QStringLiteral("footerCount"));
    reading_ = ScreenStyle::plainLabel(QString(), this);
    reading_->setObjectName(QStringLiteral("footerReading"));
    importing_ = ScreenStyle::plainLabel(QString(), this);
    importing_->setObjectName(QStringLiteral("footerImporting"));
    // Digits of equal width keep the label from shifting while the import counts up.
    importing_->setFont(ScreenStyle::tabularDigits(importing_->font()));
    selectedCount_ = ScreenStyle::plainLabel(QString(), this);
    selectedCount_->setObjectName(QStringLiteral("footerSelectedCount"));
    selectedAmounts_ = new AmountStrip(this);
    selectedAmounts_->setObjectName(QStringLiteral("footerSelectedAmounts"));
    ScreenStyle::setTextColor(selectedAmounts_, primary);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(12);
    divider_ = divider;
    divider_->setObjectName(QStringLiteral("footerDivider"));
    totalAmounts_ = new AmountStrip(this);
    totalAmounts_->setObjectName(QStringLiteral("footerTotals"));

    for (QWidget* widget : std::initializer_list<QWidget*>{count_, reading_, importing_})
        row->addWidget(widget, 0, Qt::AlignVCenter);
    // The stretch takes the spare width and so pushes the sums to the right edge.
    row->addStretch(1);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{selectedCount_, selectedAmounts_, divider_, totalAmounts_})
        row->addWidget(widget, 0, Qt::AlignVCenter);

    // Comparing values_ with itself finds no changed amounts, so setValues does not fill the
    // strips here; the explicit rebuildAmounts does.
    setValues(values_);
    rebuildAmounts();
}

void ListFooter::setValues(const Values& values)
{
    // Has to be worked out before values_ is overwritten. An update that only moves the reading or
    // import progress then leaves the strips alone.
    const bool amountsChanged = values.totals != values_.totals || values.selected != values_.selected;
    values_ = values;
    const QLocale locale = ScreenStyle::locale();

    // The count goes in twice: as a number it lets the translation choose singular or plural, and
    // as text it is written with the locale's digits and separators, such as 1,234 in US English.
    const QString counted =
        tr("%1 receipts", nullptr, static_cast<int>(values_.count)).arg(locale.toString(values_.count));
    count_->setText(values_.searching ? tr("Searching…") : counted);
    // At zero the label is hidden, which also keeps its text out of accessibleText.
    reading_->setVisible(values_.reading >= 1);
    reading_->setText(tr("Reading %1").arg(locale.toString(values_.reading)));
    // No total yet: the import is still being read or waits for the person's go-ahead.
    const bool importing = values_.importing && values_.importing->second > 0;
    // A pair of 3 and 12 shows "Importing 3 of 12"; a pair with a total of 0 hides the label.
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
        selectedCount_->setText(tr("%1 selected", nullptr, static_cast<int>(values_.selected->count))
                                    .arg(locale.toString(values_.selected->count)));
    // Comes before the accessible name, which reads the sums back from the strips.
    if (amountsChanged)
        rebuildAmounts();
    // Read out as one element, not label by label.
    setAccessibleName(accessibleText());
}

void ListFooter::rebuildAmounts()
{
    // With no selection the strip is given empty totals, so it does not keep the sums of the
    // previous one.
    selectedAmounts_->setTotals(values_.selected.value_or(core::ReceiptTotals{}));
    totalAmounts_->setTotals(values_.totals);
}

QString ListFooter::accessibleText() const
{
    QStringList parts;
    for (const QLabel* label : {count_, reading_, importing_, selectedCount_}) {
        // isHidden tells whether the label itself was hidden. isVisible would also be false while
        // the window is not yet shown, and the text would come out empty then.
        if (!label->isHidden())
            parts.append(label->text());
    }
    // Every sum, also those a narrow pane leaves out.
    for (const AmountStrip* row : {selectedAmounts_, totalAmounts_}) {
        if (!row->isHidden())
            parts.append(row->texts());
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace qb::ui
