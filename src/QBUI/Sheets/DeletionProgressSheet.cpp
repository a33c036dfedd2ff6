/*
 * Shows how far a permanent deletion has come, as a sentence over a bar in a window-modal sheet.
 * Each setProgress() call stores the counts and redraws both from them. The finishing_ flag guards
 * the ways out: reject() and closeEvent() do nothing until finish() sets it.
 */
#include "DeletionProgressSheet.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qb::ui {

DeletionProgressSheet::DeletionProgressSheet(int done, int total, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("deletionProgressSheet"));
    setWindowModality(Qt::WindowModal);
    // No title bar button closes it.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint &
                   ~Qt::WindowContextHelpButtonHint);
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(label_);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    setProgress(done, total);
}

void DeletionProgressSheet::setProgress(int done, int total)
{
    done_ = done;
    total_ = total;
    label_->setText(text());
    // A range of 0 to 0 would turn the bar into a busy indicator, so a total of 0 gives 0 to 1.
    // The range is set first because the bar ignores a value outside it; 70 of 60 is drawn as 60.
    bar_->setRange(0, std::max(total, 1));
    bar_->setValue(std::clamp(done, 0, std::max(total, 1)));
}

QString DeletionProgressSheet::text() const
{
    return tr("Deleting %1 of %2 receipts…", nullptr, total_).arg(done_).arg(total_);
}

void DeletionProgressSheet::finish()
{
    // Set before closing, so that a close event or reject() on the way is let through.
    finishing_ = true;
    QDialog::done(QDialog::Accepted);
}

void DeletionProgressSheet::reject()
{
    if (finishing_)
        QDialog::reject();
}

void DeletionProgressSheet::closeEvent(QCloseEvent* event)
{
    if (finishing_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

} // namespace qb::ui
