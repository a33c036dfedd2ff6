#pragma once

#include "QBUI/WindowModel/LibraryModel.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace qb::ui {

// The frame every progress sheet has: window-modal, no title bar button
// that closes it, 320 points wide, a plain label over a bar. Gives the
// sheet's layout, for what a sheet adds below the bar.
QVBoxLayout* layOutProgressSheet(QDialog& sheet, QLabel*& label, QProgressBar*& bar);

// The progress of a window's long work on many receipts, the model's
// workProgress: "Deleting 25 of 60 receipts…" (or updating, moving,
// copying) over a bar. The person cannot dismiss it (Escape and closing do
// nothing); it goes when finish() is called. GUI thread only.
class ProgressSheet : public QDialog {
    Q_OBJECT

public:
    using Progress = LibraryModel::WorkProgress;

    explicit ProgressSheet(const Progress& progress, QWidget* parent = nullptr);

    void setProgress(const Progress& progress);
    const Progress& progress() const { return progress_; }
    QString text() const;
    // The sentence for `progress`.
    static QString text(const Progress& progress);

    // Closes the sheet; the only way it closes.
    void finish();

    static constexpr int sheetWidth = 320;

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    Progress progress_;
    bool finishing_ = false;
};

} // namespace qb::ui
