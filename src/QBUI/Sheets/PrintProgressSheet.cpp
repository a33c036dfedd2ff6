/*
 * Follows a printout through reading, laying out and drawing, with a sentence, a bar and a Cancel
 * button that all depend on the current step. Cancel and Escape only emit cancelRequested; the
 * sheet stays until its owner calls finish().
 */
#include "PrintProgressSheet.h"

#include "ProgressSheet.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

PrintProgressSheet::PrintProgressSheet(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("printProgressSheet"));
    // Cancel, not a title bar button, says what stopping does.
    QVBoxLayout* layout = layOutProgressSheet(*this, label_, bar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(tr("Cancel"), this);
    // Keeps Return from pressing Cancel as the dialog's automatic default button.
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (canCancel())
            Q_EMIT cancelRequested();
    });
    // Comes last because it writes to the label, the bar and the button.
    setProgress(Step::reading, 0, 0);
}

void PrintProgressSheet::setProgress(Step step, qsizetype done, qsizetype total)
{
    // Stored first: text() and canCancel() below read these fields.
    step_ = step;
    done_ = done;
    total_ = total;
    label_->setText(text());
    cancel_->setEnabled(canCancel());
    // Reading has no count to show: the bar is busy.
    const int maximum = step == Step::reading ? 0 : static_cast<int>(std::max<qsizetype>(total, 1));
    // Reading gives 0 to 0, which Qt draws as busy; laying out 25 of 60 gives 0 to 60 at 25.
    bar_->setRange(0, maximum);
    bar_->setValue(static_cast<int>(std::clamp<qsizetype>(done, 0, maximum)));
}

QString PrintProgressSheet::text() const
{
    const int total = static_cast<int>(total_);
    switch (step_) {
    case Step::reading:
        return tr("Reading the receipts to print…");
    case Step::layingOut:
        return tr("Preparing %1 of %2 receipts…", nullptr, total).arg(done_).arg(total_);
    // `done` counts finished pages, so 2 of 12 reads "page 3 of 12"; the limit keeps 12 of 12 from
    // reading "page 13".
    case Step::drawing:
        // The page being drawn.
        return tr("Printing page %1 of %2…")
            .arg(std::min(done_ + 1, std::max<qsizetype>(total_, 1)))
            .arg(total_);
    }
    return {};
}

bool PrintProgressSheet::canCancel() const
{
    return step_ != Step::drawing;
}

void PrintProgressSheet::finish()
{
    finishing_ = true;
    QDialog::done(QDialog::Accepted);
}

void PrintProgressSheet::reject()
{
    if (finishing_)
        QDialog::reject();
    else if (canCancel())
        Q_EMIT cancelRequested();
}

void PrintProgressSheet::closeEvent(QCloseEvent* event)
{
    // Unlike Escape, a refused close event does not ask for the printout to stop.
    if (finishing_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

} // namespace qb::ui
