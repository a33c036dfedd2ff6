/*
 * Supplies the store count, badge icons and delete-dialog buttons that sheets and menus share.
 * addDeleteButtons styles its row through markDestructive, which callers can also use alone to
 * switch a button between red and ordinary. Only Cancel is connected here; the destructive button
 * goes back to the caller unconnected.
 */
#include "SheetSupport.h"

#include "QBUI/Shared/CategoryBadge.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Queries/ReceiptPredicates.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui::SheetSupport {

qint64 liveReceiptCount(objectstore::ModelContext& context, const core::ReceiptFilter::Scope& scope)
{
    const auto counted = context.fetchCount(
        objectstore::FetchDescriptor::of<core::Receipt>(core::ReceiptPredicates::scopePredicate(scope)));
    // A failed count and an empty scope both give 0, so the caller can't tell them apart.
    return counted ? *counted : 0;
}

QIcon badgeIcon(const QString& symbolName, const QString& colorHex)
{
    CategoryBadge badge(symbolName, colorHex);
    // No layout ever sizes this unshown badge, so it takes its own hint before grab() renders it.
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
    // The desktop orders the buttons and gives Cancel its icon.
    auto* box = new QDialogButtonBox(&dialog);
    DeleteButtons buttons{box->addButton(QDialogButtonBox::Cancel),
                          box->addButton(title, QDialogButtonBox::DestructiveRole)};
    buttons.cancel->setText(QCoreApplication::translate("SheetSupport", "Cancel"));
    markDestructive(buttons.destructive);
    // Push buttons in a QDialog are auto-default, which would let Return press one of them.
    for (QPushButton* button : {buttons.cancel, buttons.destructive}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    column.addWidget(box);
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return buttons;
}

} // namespace qb::ui::SheetSupport
