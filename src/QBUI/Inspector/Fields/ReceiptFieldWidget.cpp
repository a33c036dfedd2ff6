/*
 * Holds what the field rows share: the current receipt, the way edits return to the screen, and
 * helpers for labels and rows. setReceipt() swaps the receipt and refresh() hands it to the
 * subclass's show(). After an edit, committed() or finished() refreshes the row first and then, if
 * the receipt changed, emits edited().
 */
#include "ReceiptFieldWidget.h"

#include "DayPicker.h"

#include "QBUI/Shared/FieldNameStyle.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Settings/AppSettings.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <vector>

namespace qb::ui {

ReceiptFieldWidget::ReceiptFieldWidget(LibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , edits_(model)
    , content_(new QWidget(this))
    , rows_(new QVBoxLayout(content_))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The controls live in content_, one level below this widget, so they can be hidden without a
    // receipt while the owner remains free to show or hide the row itself.
    outer->addWidget(content_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(6);
    content_->setVisible(false);
}

void ReceiptFieldWidget::setReceipt(std::shared_ptr<core::Receipt> receipt)
{
    // Has to run while receipt_ is still the old one, or a late commit would write to the new
    // receipt. Receipts are compared by id, so passing the same one again keeps the focus.
    if (receipt_ && (!receipt || receipt->id() != receipt_->id()))
        dropTyping();
    receipt_ = std::move(receipt);
    content_->setVisible(receipt_ != nullptr);
    refresh();
}

void ReceiptFieldWidget::dropTyping()
{
    // Text typed for one receipt and not yet committed must never land on
    // the next: the focus leaves with every signal of the row held back.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused))
        return;
    // Losing focus makes a line edit emit editingFinished, which could commit the text. The
    // blockers live until the function returns, so they still hold during clearFocus().
    std::vector<QSignalBlocker> held;
    for (QObject* child : findChildren<QObject*>())
        held.emplace_back(child);
    focused->clearFocus();
}

void ReceiptFieldWidget::refresh()
{
    if (receipt_)
        show(*receipt_);
}

void ReceiptFieldWidget::committed()
{
    refresh();
    Q_EMIT edited();
}

// Without a change the controls still go back to the stored values, but edited() is not emitted.
void ReceiptFieldWidget::finished(ReceiptEdits::Outcome outcome)
{
    if (outcome == ReceiptEdits::Outcome::changed)
        committed();
    else
        refresh();
}

void ReceiptFieldWidget::storesDays(DayPicker* picker, EditedField field)
{
    connect(picker, &DayField::dayEntered, this, [this, picker, field](const QDate& day) {
        // A QDate has no time of day, so the instant the picker shows is passed along with it.
        if (receipt())
            finished(edits_.commitDay(field, *receipt(), day, picker->shown()));
    });
}

QLabel* ReceiptFieldWidget::subLabel(const QString& name)
{
    const QString style = model_.defaults()
                              .text(core::AppSettings::inspectorFieldNamesKey.toString())
                              .value_or(QStringLiteral("standard"));
    return fieldNameStyle(name, style, content_);
}

QWidget* ReceiptFieldWidget::labelledRow(const QString& name, QWidget* control)
{
    auto* row = new QWidget(content_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* label = subLabel(name);
    label->setParent(row);
    label->setBuddy(control);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(control);
    // A name the control was given earlier is kept; only a nameless one takes the row's label.
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(name);
    return row;
}

QLabel* ReceiptFieldWidget::warningLabel(const QString& text)
{
    QLabel* label = ScreenStyle::wrappingLabel(text, content_);
    QFont caption = label->font();
    // A label font of 10 points becomes 8.5.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    ScreenStyle::setTextColor(label, ScreenStyle::orange());
    label->setVisible(false);
    return label;
}

} // namespace qb::ui
