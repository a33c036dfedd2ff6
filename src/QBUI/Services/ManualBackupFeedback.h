#pragma once

#include <QObject>
#include <QPointer>

class QDialog;
class QMessageBox;
class QWidget;

namespace qb::ui {

class LibraryModel;

// What a window shows of a backup the person started from the menu, as its
// model's manualBackup() says: a sheet that cannot be dismissed while the
// backup is made, then an alert with the outcome; dismissing the alert sets
// manualBackup() back to none. GUI thread only.
class ManualBackupFeedback : public QObject {
    Q_OBJECT

public:
    ManualBackupFeedback(LibraryModel& model, QWidget& window);

    // The sheet while shown.
    QDialog* sheet() const { return sheet_; }
    // The outcome's alert while shown.
    QMessageBox* alert() const { return alert_; }

private:
    void apply();

    LibraryModel& model_;
    QWidget& window_;
    QPointer<QDialog> sheet_;
    QPointer<QMessageBox> alert_;
};

} // namespace qb::ui
