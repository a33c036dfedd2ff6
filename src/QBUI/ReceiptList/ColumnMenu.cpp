/*
 * Turns the receipt table's columns into checkable menu items. choices() reduces the columns to
 * plain values, and addColumnItems() makes one action per value whose trigger leaves a show or
 * hide request on the model. The table is not touched here.
 */
#include "ColumnMenu.h"

#include "QBUI/Shared/MenuText.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace qb::ui::ColumnMenu {

QList<ColumnChoice> choices(const QList<ReceiptColumn>& columns, const QHash<QString, QString>& sharedNames,
                            const std::function<bool(int column)>& isHidden)
{
    QList<ColumnChoice> listed;
    listed.reserve(columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        const ReceiptColumn& column = columns[i];
        // isHidden is not even asked about a column that cannot hide, so such a column lists as
        // shown whatever the header reports.
        const bool shown = !column.canHide || !isHidden(i);
        listed.append({column.identifier, column.title(sharedNames), shown, column.canHide});
    }
    return listed;
}

void addColumnItems(QMenu& menu, const QList<ColumnChoice>& choices, LibraryModel& model)
{
    const QPointer<LibraryModel> target(&model);
    for (const ColumnChoice& choice : choices) {
        // Custom fields' names are the person's: an '&' in one is shown.
        QAction* item = menu.addAction(menuText(choice.title));
        item->setCheckable(true);
        item->setChecked(choice.shown);
        item->setEnabled(choice.canHide);
        item->setObjectName(QStringLiteral("column:") + choice.identifier);
        // For a checkable action, triggered carries the state after the click: unticking a shown
        // column passes false and so asks to hide it. The setChecked() above does not emit it.
        QObject::connect(
            item, &QAction::triggered, &menu, [target, identifier = choice.identifier](bool shown) {
                if (target)
                    target->setColumnRequest(shown ? core::ColumnRequest::showColumn(identifier)
                                                   : core::ColumnRequest::hideColumn(identifier));
            });
    }
}

} // namespace qb::ui::ColumnMenu
