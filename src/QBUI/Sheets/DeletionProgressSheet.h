#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace qb::ui {

// The progress of deleting receipts for good: "Deleting 25 of 60 receipts…"
// over a bar. The person cannot dismiss it (Escape and closing do nothing);
// it goes when finish() is called. GUI thread only.
class DeletionProgressSheet : public QDialog {
    Q_OBJECT

public:
    DeletionProgressSheet(int done, int total, QWidget* parent = nullptr);

    void setProgress(int done, int total);
    int doneCount() const { return done_; }
    int totalCount() const { return total_; }
    QString text() const;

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
    int done_ = 0;
    int total_ = 0;
    bool finishing_ = false;
};

} // namespace qb::ui
