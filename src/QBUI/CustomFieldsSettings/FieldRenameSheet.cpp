/*
 * Asks for a field's own name and hands the answer to the callback it was given, then closes.
 * Rename passes the text of the line, "Use Standard Name" passes an empty text, and Cancel closes
 * without calling back. The sheet itself stores nothing.
 */
#include "FieldRenameSheet.h"

#include "QBUI/Shared/GroupedForm.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

FieldRenameSheet::FieldRenameSheet(Start start, std::function<void(const QString&)> rename, QWidget* parent)
    : QDialog(parent)
    , start_(std::move(start))
    , handBack_(std::move(rename))
{
    setWindowModality(Qt::WindowModal);
    // Reads start_, because the start parameter has been moved from by now.
    setWindowTitle(tr("Rename “%1”").arg(start_.standard));
    setFixedWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    QLabel* header = ScreenStyle::plainLabel(tr("Rename “%1”").arg(start_.standard), this);
    ScreenStyle::setTextStyle(header, ScreenStyle::TextStyle::headline);
    header->setWordWrap(true);
    column->addWidget(header);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(panel);
    name_ = new QLineEdit(start_.name);
    name_->setMinimumWidth(200);
    GroupedForm::addLabelled(*rows, tr("Name"), name_);
    column->addWidget(panel);
    column->addWidget(
        GroupedForm::caption(tr("The name receipts of this type show for it in the inspector, and in "
                                "the list's headers when the list holds only this type. Searches and "
                                "exports keep the standard name."),
                             this));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(tr("Cancel"));
    // Without an own name there is nothing to take away, so standard_ keeps its null from the
    // header.
    if (start_.hasOwnName) {
        standard_ = buttons->addButton(tr("Use Standard Name"), QDialogButtonBox::DestructiveRole);
        SheetSupport::markDestructive(standard_);
        // A button of the destructive role makes the button box emit neither accepted nor
        // rejected, so the click closes the sheet itself.
        connect(standard_, &QPushButton::clicked, this, [this] {
            handBack_(QString());
            accept();
        });
    }
    rename_ = buttons->addButton(tr("Rename"), QDialogButtonBox::AcceptRole);
    // Enter in the name line presses Rename.
    rename_->setDefault(true);
    column->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(rename_, &QPushButton::clicked, this, [this] {
        // The text goes out as typed, untrimmed; a cleared line hands back the same empty text as
        // "Use Standard Name".
        handBack_(name_->text());
        accept();
    });
}

} // namespace qb::ui
