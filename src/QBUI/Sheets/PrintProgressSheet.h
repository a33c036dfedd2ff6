#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qb::ui {

// The progress of a printout over its window: "Reading the receipts to
// print…", "Preparing 25 of 60 receipts…" or "Printing page 3 of 12…" over
// a bar, with Cancel while nothing has gone to the printer. Cancel (and
// Escape while it is enabled) asks for the printout to stop; the sheet goes
// only when finish() is called. GUI thread only.
class PrintProgressSheet : public QDialog {
    Q_OBJECT

public:
    enum class Step { reading, layingOut, drawing };

    explicit PrintProgressSheet(QWidget* parent = nullptr);

    void setProgress(Step step, qsizetype done, qsizetype total);
    Step step() const { return step_; }
    QString text() const;
    // Whether Cancel can still stop the printout: not once pages are drawn.
    bool canCancel() const;
    QPushButton* cancelButton() const { return cancel_; }

    // Closes the sheet; the only way it closes.
    void finish();

Q_SIGNALS:
    void cancelRequested();

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    Step step_ = Step::reading;
    qsizetype done_ = 0;
    qsizetype total_ = 0;
    bool finishing_ = false;
};

} // namespace qb::ui
