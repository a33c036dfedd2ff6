#include "DiagnosticsCopy.h"

#include <QApplication>
#include <QClipboard>
#include <QProgressDialog>
#include <QWidget>

namespace qb::ui {

DiagnosticsCopy::DiagnosticsCopy(const Diagnostics::Inputs& inputs, QWidget* window,
                                 Diagnostics::Environment environment)
    : QObject(window ? static_cast<QObject*>(window) : QCoreApplication::instance())
    , window_(window)
{
    // What was there before is not pasted by mistake while the report is made.
    QApplication::clipboard()->clear();
    progressTimer_.setSingleShot(true);
    progressTimer_.setInterval(progressDelay);
    connect(&progressTimer_, &QTimer::timeout, this, &DiagnosticsCopy::showProgress);
    progressTimer_.start();
    Diagnostics::makeReport(this, inputs, std::move(environment),
                            [this](const QString& report) { finish(report); });
}

DiagnosticsCopy::~DiagnosticsCopy()
{
    delete progress_.data();
}

QProgressDialog* DiagnosticsCopy::progress() const
{
    return progress_.data();
}

void DiagnosticsCopy::showProgress()
{
    auto* progress = new QProgressDialog(window_);
    progress->setWindowTitle(tr("Copy Diagnostics"));
    progress->setLabelText(tr("Gathering the diagnostics of the library…"));
    progress->setRange(0, 0); // no steps to count: a folder walk and a few counts
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setWindowModality(window_ ? Qt::WindowModal : Qt::NonModal);
    // Cancelled: the report is dropped when it comes.
    connect(progress, &QProgressDialog::canceled, this, &QObject::deleteLater);
    progress_ = progress;
    progress->show();
}

void DiagnosticsCopy::finish(const QString& report)
{
    progressTimer_.stop();
    QApplication::clipboard()->setText(report);
    Q_EMIT copied(report);
    deleteLater();
}

} // namespace qb::ui
