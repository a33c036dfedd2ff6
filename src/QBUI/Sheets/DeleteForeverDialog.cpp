/*
 * Asks before receipts are deleted for good and reports those that could not be. The model's
 * deletingForever set drives the question: filling it opens the box, changing it rewrites the
 * count, and clearing it closes the box. However the box closes, one handler reads the set again,
 * calls the deletion if the destructive button was clicked, and then clears the set. Failures
 * arrive by signal and show in an alert of their own.
 */
#include "DeleteForeverDialog.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include <QMessageBox>
#include <QPushButton>

namespace qb::ui {

DeleteForeverDialog::DeleteForeverDialog(ReceiptActions& actions, QWidget* window)
    : QObject(window)
    , actions_(actions)
    , model_(actions.model())
    , window_(window)
{
    connect(&model_, &LibraryModel::deletingForeverChanged, this, &DeleteForeverDialog::showQuestion);
    connect(&actions_, &ReceiptActions::permanentDeletionFailed, this, &DeleteForeverDialog::showFailure);
    // A set filled before the connections above were made sends no signal here, so it is looked up
    // once.
    showQuestion();
}

QString DeleteForeverDialog::questionTitle(qsizetype count)
{
    return tr("Delete %1 receipts immediately?", nullptr, static_cast<int>(count)).arg(count);
}

QString DeleteForeverDialog::failureText(int kept, const QString& failure)
{
    // The failure goes in last, so a "%1" within its words is not taken for a placeholder. With 2
    // and "disk full" the text ends in "Recently Deleted. (disk full)".
    return tr("%1 receipts could not be deleted and are still in Recently Deleted. (%2)", nullptr, kept)
        .arg(kept)
        .arg(failure);
}

void DeleteForeverDialog::showQuestion()
{
    const auto& ids = model_.deletingForever();
    if (!ids) {
        // Closing runs the finished handler below, which finds the set empty and deletes nothing.
        if (question_)
            question_->close();
        return;
    }
    if (question_) {
        question_->setText(questionTitle(ids->size()));
        return;
    }
    // A short window title; the question is the message.
    auto* question = new QMessageBox(QMessageBox::Warning, tr("Delete Immediately"),
                                     questionTitle(ids->size()), QMessageBox::NoButton, window_);
    question->setObjectName(QStringLiteral("deleteForeverQuestion"));
    question->setTextFormat(Qt::PlainText);
    question->setInformativeText(tr("They and their files are removed for good. This can’t be undone."));
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    QPushButton* destroy = question->addButton(tr("Delete Immediately"), QMessageBox::DestructiveRole);
    QPushButton* cancel = question->addButton(tr("Cancel"), QMessageBox::RejectRole);
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    // However it closes, the question is over; only its destructive button deletes.
    connect(question, &QDialog::finished, this, [this, question, destroy] {
        // Dropped first, so that a showQuestion() brought on by clearing the set does not close
        // this box again.
        question_ = nullptr;
        // A copy taken before the set is cleared; it holds the ids as they are now, not as they
        // were when the box opened.
        const std::optional<QSet<QUuid>> ids = model_.deletingForever();
        if (question->clickedButton() == destroy && ids)
            actions_.deleteForever(*ids);
        model_.setDeletingForever(std::nullopt);
    });
    question_ = question;
    question->open();
}

void DeleteForeverDialog::showFailure(int kept, const QString& failure)
{
    if (failure_) {
        // The newest failure replaces the text of the open alert; counts are not added up.
        failure_->setInformativeText(failureText(kept, failure));
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Delete Immediately"),
                                  tr("Some receipts couldn’t be deleted"), QMessageBox::Ok, window_);
    alert->setObjectName(QStringLiteral("deleteForeverFailure"));
    alert->setInformativeText(failureText(kept, failure));
    // The failure's words are shown as they stand.
    ScreenStyle::showPlainTexts(*alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    failure_ = alert;
    alert->open();
}

} // namespace qb::ui
