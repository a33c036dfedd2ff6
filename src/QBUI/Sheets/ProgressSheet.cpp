/*
 * Lays out the frame for progress sheets and implements the general one, which words its sentence
 * by the kind of work. A new Progress is stored whole, then label and bar are redrawn from it.
 * Until finish() sets finishing_, reject() and close events are swallowed.
 */
#include "ProgressSheet.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qb::ui {

// `label` and `bar` are references to the caller's pointers and are filled in here; the sheet owns
// both widgets. A caller must run this before it first sets progress.
QVBoxLayout* layOutProgressSheet(QDialog& sheet, QLabel*& label, QProgressBar*& bar)
{
    sheet.setWindowModality(Qt::WindowModal);
    // CustomizeWindowHint turns off the default title bar hints, so that clearing single buttons
    // takes effect.
    sheet.setWindowFlags((sheet.windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint &
                         ~Qt::WindowContextHelpButtonHint);
    sheet.setFixedWidth(ProgressSheet::sheetWidth);
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    label = new QLabel(&sheet);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(label);
    bar = new QProgressBar(&sheet);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    return layout;
}

ProgressSheet::ProgressSheet(const Progress& progress, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("progressSheet"));
    layOutProgressSheet(*this, label_, bar_);
    setProgress(progress);
}

void ProgressSheet::setProgress(const Progress& progress)
{
    progress_ = progress;
    label_->setText(text());
    // At least 1, since a range of 0 to 0 would show a busy bar for an empty batch.
    const int total = std::max(progress.total, 1);
    bar_->setRange(0, total);
    // The bar stays within its range while the sentence shows the counts as given: 70 of 60 fills
    // the bar but still reads "70 of 60".
    bar_->setValue(std::clamp(progress.done, 0, total));
}

QString ProgressSheet::text() const
{
    return text(progress_);
}

QString ProgressSheet::text(const Progress& progress)
{
    // Used twice in each sentence: as the number that picks the plural form and as the text for
    // %2.
    const int total = progress.total;
    switch (progress.work) {
    case Progress::Work::deletingForever:
        return tr("Deleting %1 of %2 receipts…", nullptr, total).arg(progress.done).arg(total);
    case Progress::Work::updatingReceipts:
        return tr("Updating %1 of %2 receipts…", nullptr, total).arg(progress.done).arg(total);
    case Progress::Work::movingReceipts:
        return tr("Moving %1 of %2 receipts…", nullptr, total).arg(progress.done).arg(total);
    case Progress::Work::copyingReceipts:
        return tr("Copying %1 of %2 receipts…", nullptr, total).arg(progress.done).arg(total);
    }
    // Reached only by a value that is none of the cases above.
    return {};
}

void ProgressSheet::finish()
{
    finishing_ = true;
    QDialog::done(QDialog::Accepted);
}

void ProgressSheet::reject()
{
    if (finishing_)
        QDialog::reject();
}

void ProgressSheet::closeEvent(QCloseEvent* event)
{
    if (finishing_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

} // namespace qb::ui
