#include "NotesEditor.h"

#include "QBUI/ReceiptEditing/ReceiptEdits.h"
#include "QBUI/Shared/EditorCommit.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"

#include <QFocusEvent>
#include <QGuiApplication>

#include <utility>

namespace qb::ui {

NotesEditor::NotesEditor(LibraryModel& model, QWidget* parent)
    : QPlainTextEdit(parent)
    , model_(&model)
{
    setObjectName(QStringLiteral("notesEditor"));
    setAccessibleName(tr("Notes"));
    setTabChangesFocus(true);
    setUndoRedoEnabled(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setEnabled(false);

    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_ && receipt_)
            draft_ = toPlainText();
    });
    connect(&EditorCommit::shared(), &EditorCommit::commitRequested, this, &NotesEditor::commit);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            commit();
    });
}

NotesEditor::~NotesEditor()
{
    commit();
}

void NotesEditor::setReceipt(std::shared_ptr<core::Receipt> receipt)
{
    // What was typed belongs to the receipt it was typed for.
    commit();
    receipt_ = std::move(receipt);
    setEnabled(receipt_ != nullptr);
    showing_ = true;
    setPlainText(boundText());
    showing_ = false;
}

void NotesEditor::refresh()
{
    if (draft_ || !receipt_)
        return;
    const QString bound = boundText();
    const QString shown = toPlainText();
    if (shown == bound)
        return;
    // White space typed into empty notes is stored as no notes; keep it.
    if (bound.isEmpty() && shown.trimmed().isEmpty())
        return;
    showing_ = true;
    setPlainText(bound);
    showing_ = false;
}

void NotesEditor::commit()
{
    if (!draft_)
        return;
    const QString draft = *std::exchange(draft_, std::nullopt);
    if (!receipt_ || draft == boundText())
        return;
    if (model_) {
        (void)ReceiptEdits(*model_).commitText(EditedField::notes, *receipt_, draft,
                                               foundation::Locale::current());
        return;
    }
    // The window's model is gone: the receipt keeps the text all the same,
    // by the notes' rule, for whoever saves its context.
    receipt_->setNotes(FieldRule::of(EditedField::notes).storedText(draft));
}

QString NotesEditor::boundText() const
{
    return receipt_ ? receipt_->notes().value_or(QString()) : QString();
}

void NotesEditor::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    const bool asked = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
                       reason == Qt::BacktabFocusReason || reason == Qt::PopupFocusReason ||
                       (reason == Qt::ActiveWindowFocusReason && focusedBeforeDeactivation_);
    if (!asked) {
        // Only the person puts the insertion point into the notes.
        clearFocus();
        return;
    }
    QPlainTextEdit::focusInEvent(event);
}

void NotesEditor::focusOutEvent(QFocusEvent* event)
{
    focusedBeforeDeactivation_ = event->reason() == Qt::ActiveWindowFocusReason;
    QPlainTextEdit::focusOutEvent(event);
    // A context menu of the editor, or another window coming to the front,
    // keeps the editing going; the application going inactive commits.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        commit();
}

void NotesEditor::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    watchWindow();
}

void NotesEditor::watchWindow()
{
    QWidget* current = window();
    if (current == watchedWindow_)
        return;
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
    watchedWindow_ = current;
    if (current && current != this)
        current->installEventFilter(this);
}

bool NotesEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Close)
        commit();
    return QPlainTextEdit::eventFilter(watched, event);
}

} // namespace qb::ui
