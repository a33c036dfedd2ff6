#include "ProgressSheet.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qb::ui {

ProgressSheet::ProgressSheet(const Progress& progress, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("progressSheet"));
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
    setProgress(progress);
}

void ProgressSheet::setProgress(const Progress& progress)
{
    progress_ = progress;
    label_->setText(text());
    const int total = std::max(progress.total, 1);
    bar_->setRange(0, total);
    bar_->setValue(std::clamp(progress.done, 0, total));
}

QString ProgressSheet::text() const
{
    return text(progress_);
}

QString ProgressSheet::text(const Progress& progress)
{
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
