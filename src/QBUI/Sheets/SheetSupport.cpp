/*
 * Makes an icon out of a category badge, and builds the closing button row of a delete dialog,
 * whose destructive button gets its red text from markDestructive.
 */
#include "SheetSupport.h"

#include "QBUI/Shared/CategoryBadge.h"
#include "QBUI/Shared/ScreenStyle.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui::SheetSupport {

QIcon badgeIcon(const QString& symbolName, const QString& colorHex)
{
    CategoryBadge badge(symbolName, colorHex);
    // A badge that was never shown has no laid-out size, so it takes its size hint before it is
    // grabbed.
    badge.resize(badge.sizeHint());
    return QIcon(badge.grab());
}

void markDestructive(QPushButton* button, bool destructive)
{
    if (!destructive) {
        // A palette with no role of its own: the button takes its parent's again.
        button->setPalette(QPalette());
        return;
    }
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, ScreenStyle::red());
    button->setPalette(palette);
}

DeleteButtons addDeleteButtons(QDialog& dialog, QVBoxLayout& column, const QString& title)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    DeleteButtons buttons{new QPushButton(QCoreApplication::translate("SheetSupport", "Cancel"), &dialog),
                          new QPushButton(title, &dialog)};
    markDestructive(buttons.destructive);
    for (QPushButton* button : {buttons.cancel, buttons.destructive}) {
        // Push buttons inside a QDialog are auto-default unless told otherwise, and Return would
        // then press one of them.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    column.addLayout(row);
    // Only Cancel is wired here; the caller connects the destructive button it gets back.
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return buttons;
}

} // namespace qb::ui::SheetSupport
