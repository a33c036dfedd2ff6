#pragma once

#include <QObject>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace qb::ui {

class LibraryModel;
class ReceiptActions;

// What a library window shows of deleting receipts for good: the question
// while the model's deletingForever is set (its destructive button runs
// ReceiptActions::deleteForever), and an alert when a batch could not be
// deleted. The window shows the deletion's progress sheet itself. Made once
// per window with the window as parent; the actions must outlive it. GUI
// thread only.
class DeleteForeverDialog : public QObject {
    Q_OBJECT

public:
    DeleteForeverDialog(ReceiptActions& actions, QWidget* window);

    // The open question and alert; nullptr while none shows.
    QMessageBox* question() const { return question_; }
    QMessageBox* failureAlert() const { return failure_; }

    static QString questionTitle(qsizetype count);
    static QString failureText(int kept, const QString& failure);

private:
    void showQuestion();
    void showFailure(int kept, const QString& failure);

    ReceiptActions& actions_;
    LibraryModel& model_;
    QWidget* window_;
    QPointer<QMessageBox> question_;
    QPointer<QMessageBox> failure_;
};

} // namespace qb::ui
