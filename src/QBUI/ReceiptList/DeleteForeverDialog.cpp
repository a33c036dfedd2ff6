/*
 * Keeps three window-modal messages in step with the model's permanent deletion: the question, the
 * progress sheet and the failure alert. Each has its own model signal and a member that tells
 * whether it is open, so a repeated signal updates it instead of stacking a second one. The ids to
 * delete come from the model; confirming the question hands them back through deleteForever(), and
 * the model's progress and failure signals drive the other two.
 */
#include "DeleteForeverDialog.h"

#include "DeletionProgressSheet.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include <QMessageBox>
#include <QPushButton>

namespace qb::ui {

DeleteForeverDialog::DeleteForeverDialog(LibraryModel& model, QWidget* window)
    : QObject(window)
    , m_model(model)
    , m_window(window)
{
    connect(&model, &LibraryModel::deletingForeverChanged, this, &DeleteForeverDialog::showQuestion);
    connect(&model, &LibraryModel::deletionProgressChanged, this, &DeleteForeverDialog::showProgress);
    connect(&model, &LibraryModel::permanentDeletionFailed, this, &DeleteForeverDialog::showFailure);
    // A question or a deletion may already be under way in the model, with its change signal past,
    // so both are shown from the current state once. A failure arrives only with its signal.
    showQuestion();
    showProgress();
}

QString DeleteForeverDialog::questionTitle(qsizetype count)
{
    // The count goes in twice: as tr()'s number, which picks the plural form, and as the value for
    // %1.
    return tr("Delete %1 receipts immediately?", nullptr, static_cast<int>(count)).arg(count);
}

QString DeleteForeverDialog::failureText(int kept, const QString& failure)
{
    // The failure's text is filled in last, so a percent sign and digit inside it are not taken
    // for a placeholder.
    return tr("%1 receipts could not be deleted and are still in Recently Deleted. (%2)", nullptr, kept)
        .arg(kept)
        .arg(failure);
}

void DeleteForeverDialog::showQuestion()
{
    const auto& ids = m_model.deletingForever();
    if (!ids) {
        // Closing the box also runs the finished handler below, which deletes nothing because the
        // destructive button was not clicked.
        if (m_question)
            m_question->close();
        return;
    }
    if (m_question) {
        m_question->setText(questionTitle(ids->size()));
        return;
    }
    // A short window title; the question is the message.
    auto* question = new QMessageBox(QMessageBox::Warning, tr("Delete Immediately"),
                                     questionTitle(ids->size()), QMessageBox::NoButton, m_window);
    question->setObjectName(QStringLiteral("deleteForeverQuestion"));
    question->setTextFormat(Qt::PlainText);
    question->setInformativeText(tr("They and their files are removed for good. This can’t be undone."));
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    QPushButton* destroy = question->addButton(tr("Delete Immediately"), QMessageBox::DestructiveRole);
    QPushButton* cancel = question->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Cancel is both default and escape button, so neither Return on the fresh box nor Esc deletes
    // anything.
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    // However it closes, the question is over; only its destructive button deletes.
    connect(question, &QDialog::finished, this, [this, question, destroy] {
        // Cleared before the model is changed, so that a showQuestion() called during those
        // changes does not try to close this box again.
        m_question = nullptr;
        // Read when the box closes, so a set that changed while it was open is the one deleted. It
        // is a copy, which stays whole while deleteForever() runs.
        const std::optional<QSet<QUuid>> ids = m_model.deletingForever();
        if (question->clickedButton() == destroy && ids)
            m_model.deleteForever(*ids);
        m_model.setDeletingForever(std::nullopt);
    });
    m_question = question;
    question->open();
}

void DeleteForeverDialog::showProgress()
{
    const auto& progress = m_model.deletionProgress();
    if (!progress) {
        if (m_sheet)
            m_sheet->finish();
        // The finished sheet is let go at once, so a later deletion gets a new one.
        m_sheet = nullptr;
        return;
    }
    if (m_sheet) {
        m_sheet->setProgress(progress->done, progress->total);
        return;
    }
    m_sheet = new DeletionProgressSheet(progress->done, progress->total, m_window);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

void DeleteForeverDialog::showFailure(int kept, const QString& failure)
{
    if (m_failure) {
        m_failure->setInformativeText(failureText(kept, failure));
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Delete Immediately"),
                                  tr("Some receipts couldn’t be deleted"), QMessageBox::Ok, m_window);
    alert->setObjectName(QStringLiteral("deleteForeverFailure"));
    alert->setInformativeText(failureText(kept, failure));
    // The failure's words are shown as they stand.
    ScreenStyle::showPlainTexts(*alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    m_failure = alert;
    alert->open();
}

} // namespace qb::ui
