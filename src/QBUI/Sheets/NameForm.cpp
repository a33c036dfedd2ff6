/*
 * Builds the common body of the small name sheets and holds their test for an empty name. The
 * dialog owns the widgets through Qt's parent links, and Parts only points at them, so it can be
 * copied and dropped freely.
 */
#include "NameForm.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui::NameForm {

Parts build(QDialog& dialog, int width, const QString& confirmTitle)
{
    Parts parts;
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setFixedWidth(width);
    parts.column = new QVBoxLayout(&dialog);
    parts.column->setContentsMargins(20, 20, 20, 20);
    parts.column->setSpacing(12);
    auto* group = new QGroupBox(&dialog);
    parts.form = new QFormLayout(group);
    parts.form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    parts.name = new QLineEdit(group);
    // A free function has no tr(), so the translation context is named by hand.
    parts.form->addRow(ScreenStyle::plainLabel(QCoreApplication::translate("NameForm", "Name"), group),
                       parts.name);
    parts.column->addWidget(group);

    auto* buttons = new QDialogButtonBox(&dialog);
    parts.cancel = buttons->addButton(QDialogButtonBox::Cancel);
    parts.cancel->setText(QCoreApplication::translate("NameForm", "Cancel"));
    // Nothing is connected to this button here: each sheet connects its own action, which also has
    // to close the dialog.
    parts.confirm = buttons->addButton(QDialogButtonBox::Ok);
    parts.confirm->setText(confirmTitle);
    parts.confirm->setDefault(true);
    parts.column->addWidget(buttons);
    QObject::connect(parts.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return parts;
}

bool isBlank(const QString& text)
{
    // Only the ends are trimmed: "  " is blank, " a b " is not.
    return text.trimmed().isEmpty();
}

} // namespace qb::ui::NameForm
