#pragma once

#include "Diagnostics.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QProgressDialog;
class QWidget;

namespace qb::ui {

// One Copy Diagnostics: the clipboard is cleared at once, the report is made
// on a worker (Diagnostics::makeReport) and put on the clipboard as plain
// text when it is there. When it takes longer than progressDelay, a dialog
// over the window shows that it is being gathered until it is; its Cancel
// drops the report (the clipboard stays empty). Deletes itself once the
// report is copied or dropped, and is dropped with the window it was given.
// GUI thread only.
class DiagnosticsCopy : public QObject {
    Q_OBJECT

public:
    // How long the report may take before its progress shows.
    static constexpr std::chrono::milliseconds progressDelay{500};

    DiagnosticsCopy(const Diagnostics::Inputs& inputs, QWidget* window, Diagnostics::Environment environment);
    ~DiagnosticsCopy() override;

    // The progress dialog while it shows.
    QProgressDialog* progress() const;

Q_SIGNALS:
    // The report is on the clipboard.
    void copied(const QString& report);

private:
    void showProgress();
    void finish(const QString& report);

    QPointer<QWidget> window_;
    QPointer<QProgressDialog> progress_;
    QTimer progressTimer_;
};

} // namespace qb::ui
